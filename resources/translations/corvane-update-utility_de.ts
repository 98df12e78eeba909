<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Credits</source>
        <translation>Danksagung</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>SCHLIESSEN</translation>
    </message>
</context>
<context>
    <name>ActivityIndicator</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
</context>
<context>
    <name>Application Name</name>
    <message>
        <source>Corvane Update Utility</source>
        <translation>Corvane-Update-Programm</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Connect a device to check for updates</source>
        <translation>Schließen Sie ein Gerät an, um nach Updates zu suchen</translation>
    </message>
    <message>
        <source>Multiple devices connected.

Connect one device only to check for updates.</source>
        <translation>Mehrere Geräte angeschlossen.

Schließen Sie nur ein Gerät an, um nach Updates zu suchen.</translation>
    </message>
    <message>
        <source>Your device is up to date.
</source>
        <translation>Ihr Gerät ist auf dem neuesten Stand.
</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>Aktuelle Softwareversion: %1</translation>
    </message>
    <message>
        <source>QUIT</source>
        <translation>BEENDEN</translation>
    </message>
    <message>
        <source>Updates are available for your device.</source>
        <translation>Für Ihr Gerät sind Updates verfügbar.</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>Neue Softwareversion: %1</translation>
    </message>
    <message>
        <source>Ensure coil is connected and batteries are charged</source>
        <translation>Stellen Sie sicher, dass die Suchspule angeschlossen ist und die Akkus geladen sind</translation>
    </message>
    <message>
        <source>INSTALL</source>
        <translation>INSTALLIEREN</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Please use the latest Corvane Update Utility to ensure successful installation</source>
        <translation>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Bitte verwenden Sie die neueste Version des Corvane-Update-Programms, damit die Installation gelingt</translation>
    </message>
    <message>
        <source>No previous update versions available.</source>
        <translation>Keine früheren Update-Versionen verfügbar.</translation>
    </message>
    <message>
        <source>Restore a previous update version.</source>
        <translation>Eine frühere Update-Version wiederherstellen.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;HERUNTERLADEN UND INSTALLIEREN&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Wird heruntergeladen...</translation>
    </message>
    <message>
        <source>Preparing to install...</source>
        <translation>Installation wird vorbereitet...</translation>
    </message>
    <message>
        <source>Installing...

Do not disconnect or turn off your device.</source>
        <translation>Wird installiert...

Gerät nicht trennen oder ausschalten.</translation>
    </message>
    <message>
        <source>Installation complete.

Your device can now be disconnected.</source>
        <translation>Installation abgeschlossen.

Sie können das Gerät jetzt trennen.</translation>
    </message>
    <message>
        <source>Installation failed.</source>
        <translation>Installation fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The update has not been installed.&lt;br/&gt;
Try again, or contact a &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane service centre&lt;/span&gt;&lt;/a&gt; for assistance.</source>
        <translation>Das Update wurde nicht installiert.&lt;br/&gt;
Versuchen Sie es erneut oder wenden Sie sich an ein &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane-Servicecenter&lt;/span&gt;&lt;/a&gt;, um Hilfe zu erhalten.</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>ERNEUT VERSUCHEN</translation>
    </message>
    <message>
        <source>%1 identified.

Checking for updates...</source>
        <translation>%1 erkannt.

Suche nach Updates...</translation>
    </message>
    <message>
        <source>The window stays open until the installation has ended: closing it now would leave the detector&apos;s update unfinished.</source>
        <translation>Das Fenster bleibt geöffnet, bis die Installation abgeschlossen ist: Wenn Sie es jetzt schließen, bleibt das Update des Detektors unvollständig.</translation>
    </message>
</context>
<context>
    <name>QCoreApplication</name>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt; (%L1MB)</source>
        <translation>&lt;b&gt;HERUNTERLADEN UND INSTALLIEREN&lt;/b&gt; (%L1 MB)</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;HERUNTERLADEN UND INSTALLIEREN&lt;/b&gt;</translation>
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
        <translation>Über %1</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>More options</source>
        <translation>Weitere Optionen</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>Aktuelle Softwareversion: %1</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>Neue Softwareversion: %1</translation>
    </message>
    <message>
        <source>Battery Status Check Failed. Restart the detector then retry.</source>
        <translation>Akkutest fehlgeschlagen. Bitte Detektor neu starten und erneut versuchen.</translation>
    </message>
    <message>
        <source>Battery Low. Please charge your detector then retry.</source>
        <translation>Akku schwach. Bitte Detektor aufladen und erneut versuchen.</translation>
    </message>
    <message>
        <source>The detector does not allow an update at the moment, for example because its battery is low.</source>
        <translation>Der Detektor lässt gerade keine Aktualisierung zu, zum Beispiel weil sein Akku schwach ist.</translation>
    </message>
    <message>
        <source>The detector cannot keep its settings for this older software version.</source>
        <translation>Der Detektor kann seine Einstellungen bei dieser älteren Softwareversion nicht beibehalten.</translation>
    </message>
    <message>
        <source>The detector did not confirm its new software. TRY AGAIN checks it again.</source>
        <translation>Der Detektor hat seine neue Software nicht bestätigt. ERNEUT VERSUCHEN prüft sie noch einmal.</translation>
    </message>
    <message>
        <source>&lt;b&gt;INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;INSTALLIEREN&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Download progress (%1%)</source>
        <translation>Download-Fortschritt (%1 %)</translation>
    </message>
    <message>
        <source>Installation progress (%1%)</source>
        <translation>Installationsfortschritt (%1 %)</translation>
    </message>
    <message>
        <source>Not a firmware file:
%1</source>
        <translation>Keine Firmware-Datei:
%1</translation>
    </message>
    <message>
        <source>The page of the Corvane service centre could not be opened. Its address is:
%1</source>
        <translation>Die Seite des Corvane-Servicecenters konnte nicht geöffnet werden. Ihre Adresse lautet:
%1</translation>
    </message>
</context>
</TS>
