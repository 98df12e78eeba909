<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Credits</source>
        <translation>Remerciements</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>FERMER</translation>
    </message>
</context>
<context>
    <name>ActivityIndicator</name>
    <message>
        <source>Form</source>
        <translation>Formulaire</translation>
    </message>
</context>
<context>
    <name>Application Name</name>
    <message>
        <source>Corvane Update Utility</source>
        <translation>Utilitaire de mise à jour Corvane</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Connect a device to check for updates</source>
        <translation>Connectez un appareil pour rechercher des mises à jour</translation>
    </message>
    <message>
        <source>Multiple devices connected.

Connect one device only to check for updates.</source>
        <translation>Plusieurs appareils sont connectés.

Connectez un seul appareil pour rechercher des mises à jour.</translation>
    </message>
    <message>
        <source>Your device is up to date.
</source>
        <translation>Votre appareil est à jour.
</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>Version logicielle actuelle : %1</translation>
    </message>
    <message>
        <source>QUIT</source>
        <translation>QUITTER</translation>
    </message>
    <message>
        <source>Updates are available for your device.</source>
        <translation>Des mises à jour sont disponibles pour votre appareil.</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>Nouvelle version logicielle : %1</translation>
    </message>
    <message>
        <source>Ensure coil is connected and batteries are charged</source>
        <translation>Vérifiez que le disque de détection est branché et que les batteries sont chargées</translation>
    </message>
    <message>
        <source>INSTALL</source>
        <translation>INSTALLER</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Please use the latest Corvane Update Utility to ensure successful installation</source>
        <translation>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Veuillez utiliser la dernière version de l’Utilitaire de mise à jour Corvane pour garantir la réussite de l’installation</translation>
    </message>
    <message>
        <source>No previous update versions available.</source>
        <translation>Aucune version de mise à jour précédente.</translation>
    </message>
    <message>
        <source>Restore a previous update version.</source>
        <translation>Restaurer une version de mise à jour précédente.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;TÉLÉCHARGER ET INSTALLER&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Téléchargement en cours...</translation>
    </message>
    <message>
        <source>Preparing to install...</source>
        <translation>Préparation de l’installation...</translation>
    </message>
    <message>
        <source>Installing...

Do not disconnect or turn off your device.</source>
        <translation>Installation en cours...

Ne débranchez pas et n’éteignez pas votre appareil.</translation>
    </message>
    <message>
        <source>Installation complete.

Your device can now be disconnected.</source>
        <translation>Installation terminée.

Vous pouvez maintenant débrancher votre appareil.</translation>
    </message>
    <message>
        <source>Installation failed.</source>
        <translation>Échec de l’installation.</translation>
    </message>
    <message>
        <source>The update has not been installed.&lt;br/&gt;
Try again, or contact a &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane service centre&lt;/span&gt;&lt;/a&gt; for assistance.</source>
        <translation>La mise à jour n’a pas été installée.&lt;br/&gt;
Réessayez ou contactez un &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;centre de service Corvane&lt;/span&gt;&lt;/a&gt; pour obtenir de l’aide.</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>RÉESSAYER</translation>
    </message>
    <message>
        <source>%1 identified.

Checking for updates...</source>
        <translation>%1 identifié.

Recherche de mises à jour...</translation>
    </message>
    <message>
        <source>The window stays open until the installation has ended: closing it now would leave the detector&apos;s update unfinished.</source>
        <translation>La fenêtre reste ouverte jusqu’à la fin de l’installation : la fermer maintenant laisserait la mise à jour du détecteur inachevée.</translation>
    </message>
</context>
<context>
    <name>QCoreApplication</name>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt; (%L1MB)</source>
        <translation>&lt;b&gt;TÉLÉCHARGER ET INSTALLER&lt;/b&gt; (%L1 Mo)</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;TÉLÉCHARGER ET INSTALLER&lt;/b&gt;</translation>
    </message>
</context>
<context>
    <name>UserPromptDialog</name>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>fwup::MainWindow</name>
    <message>
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>More options</source>
        <translation>Plus d’options</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>Version logicielle actuelle : %1</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>Nouvelle version logicielle : %1</translation>
    </message>
    <message>
        <source>Battery Status Check Failed. Restart the detector then retry.</source>
        <translation>Échec du test de batterie. Redémarrez le détecteur et réessayez.</translation>
    </message>
    <message>
        <source>Battery Low. Please charge your detector then retry.</source>
        <translation>Batterie faible. Rechargez le détecteur, puis réessayez.</translation>
    </message>
    <message>
        <source>The detector does not allow an update at the moment, for example because its battery is low.</source>
        <translation>Le détecteur n’autorise pas de mise à jour pour le moment, par exemple parce que sa batterie est faible.</translation>
    </message>
    <message>
        <source>The detector cannot keep its settings for this older software version.</source>
        <translation>Le détecteur ne peut pas conserver ses réglages avec cette version logicielle plus ancienne.</translation>
    </message>
    <message>
        <source>The detector did not confirm its new software. TRY AGAIN checks it again.</source>
        <translation>Le détecteur n’a pas confirmé son nouveau logiciel. RÉESSAYER le vérifie à nouveau.</translation>
    </message>
    <message>
        <source>&lt;b&gt;INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;INSTALLER&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Download progress (%1%)</source>
        <translation>Progression du téléchargement (%1 %)</translation>
    </message>
    <message>
        <source>Installation progress (%1%)</source>
        <translation>Progression de l’installation (%1 %)</translation>
    </message>
    <message>
        <source>Not a firmware file:
%1</source>
        <translation>Ce n’est pas un fichier de micrologiciel :
%1</translation>
    </message>
    <message>
        <source>The page of the Corvane service centre could not be opened. Its address is:
%1</source>
        <translation>La page du centre de service Corvane n’a pas pu être ouverte. Son adresse est :
%1</translation>
    </message>
</context>
</TS>
