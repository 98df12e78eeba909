<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Credits</source>
        <translation>Créditos</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>CERRAR</translation>
    </message>
</context>
<context>
    <name>ActivityIndicator</name>
    <message>
        <source>Form</source>
        <translation>Formulario</translation>
    </message>
</context>
<context>
    <name>Application Name</name>
    <message>
        <source>Corvane Update Utility</source>
        <translation>Utilidad de actualización de Corvane</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Connect a device to check for updates</source>
        <translation>Conecte un dispositivo para buscar actualizaciones</translation>
    </message>
    <message>
        <source>Multiple devices connected.

Connect one device only to check for updates.</source>
        <translation>Hay varios dispositivos conectados.

Conecte un solo dispositivo para buscar actualizaciones.</translation>
    </message>
    <message>
        <source>Your device is up to date.
</source>
        <translation>Su dispositivo está actualizado.
</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>Versión de software actual: %1</translation>
    </message>
    <message>
        <source>QUIT</source>
        <translation>SALIR</translation>
    </message>
    <message>
        <source>Updates are available for your device.</source>
        <translation>Hay actualizaciones disponibles para su dispositivo.</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>Nueva versión de software: %1</translation>
    </message>
    <message>
        <source>Ensure coil is connected and batteries are charged</source>
        <translation>Asegúrese de que la bobina esté conectada y las baterías cargadas</translation>
    </message>
    <message>
        <source>INSTALL</source>
        <translation>INSTALAR</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Please use the latest Corvane Update Utility to ensure successful installation</source>
        <translation>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Utilice la versión más reciente de la Utilidad de actualización de Corvane para garantizar una instalación correcta</translation>
    </message>
    <message>
        <source>No previous update versions available.</source>
        <translation>No hay versiones de actualización anteriores.</translation>
    </message>
    <message>
        <source>Restore a previous update version.</source>
        <translation>Restaurar una versión de actualización anterior.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;DESCARGAR E INSTALAR&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Descargando...</translation>
    </message>
    <message>
        <source>Preparing to install...</source>
        <translation>Preparando la instalación...</translation>
    </message>
    <message>
        <source>Installing...

Do not disconnect or turn off your device.</source>
        <translation>Instalando...

No desconecte ni apague su dispositivo.</translation>
    </message>
    <message>
        <source>Installation complete.

Your device can now be disconnected.</source>
        <translation>Instalación completada.

Ya puede desconectar su dispositivo.</translation>
    </message>
    <message>
        <source>Installation failed.</source>
        <translation>La instalación ha fallado.</translation>
    </message>
    <message>
        <source>The update has not been installed.&lt;br/&gt;
Try again, or contact a &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane service centre&lt;/span&gt;&lt;/a&gt; for assistance.</source>
        <translation>La actualización no se ha instalado.&lt;br/&gt;
Inténtelo de nuevo o póngase en contacto con un &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;centro de servicio de Corvane&lt;/span&gt;&lt;/a&gt; para obtener ayuda.</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>REINTENTAR</translation>
    </message>
    <message>
        <source>%1 identified.

Checking for updates...</source>
        <translation>%1 identificado.

Buscando actualizaciones...</translation>
    </message>
    <message>
        <source>The window stays open until the installation has ended: closing it now would leave the detector&apos;s update unfinished.</source>
        <translation>La ventana permanece abierta hasta que termine la instalación: si la cierra ahora, la actualización del detector quedará sin terminar.</translation>
    </message>
</context>
<context>
    <name>QCoreApplication</name>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt; (%L1MB)</source>
        <translation>&lt;b&gt;DESCARGAR E INSTALAR&lt;/b&gt; (%L1 MB)</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;DESCARGAR E INSTALAR&lt;/b&gt;</translation>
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
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>fwup::MainWindow</name>
    <message>
        <source>About %1</source>
        <translation>Acerca de %1</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>More options</source>
        <translation>Más opciones</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>Versión de software actual: %1</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>Nueva versión de software: %1</translation>
    </message>
    <message>
        <source>Battery Status Check Failed. Restart the detector then retry.</source>
        <translation>Error al comprobar la batería. Reinicie el detector y reintente.</translation>
    </message>
    <message>
        <source>Battery Low. Please charge your detector then retry.</source>
        <translation>Batería baja. Cargue el detector y vuelva a intentarlo.</translation>
    </message>
    <message>
        <source>The detector does not allow an update at the moment, for example because its battery is low.</source>
        <translation>El detector no permite actualizarlo en este momento, por ejemplo porque su batería está baja.</translation>
    </message>
    <message>
        <source>The detector cannot keep its settings for this older software version.</source>
        <translation>El detector no puede conservar su configuración con esta versión de software anterior.</translation>
    </message>
    <message>
        <source>The detector did not confirm its new software. TRY AGAIN checks it again.</source>
        <translation>El detector no ha confirmado su nuevo software. REINTENTAR lo comprueba de nuevo.</translation>
    </message>
    <message>
        <source>&lt;b&gt;INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;INSTALAR&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Download progress (%1%)</source>
        <translation>Progreso de la descarga (%1 %)</translation>
    </message>
    <message>
        <source>Installation progress (%1%)</source>
        <translation>Progreso de la instalación (%1 %)</translation>
    </message>
    <message>
        <source>Not a firmware file:
%1</source>
        <translation>No es un archivo de firmware:
%1</translation>
    </message>
    <message>
        <source>The page of the Corvane service centre could not be opened. Its address is:
%1</source>
        <translation>No se ha podido abrir la página del centro de servicio de Corvane. Su dirección es:
%1</translation>
    </message>
</context>
</TS>
