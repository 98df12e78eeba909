<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Credits</source>
        <translation>Créditos</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>FECHAR</translation>
    </message>
</context>
<context>
    <name>ActivityIndicator</name>
    <message>
        <source>Form</source>
        <translation>Formulário</translation>
    </message>
</context>
<context>
    <name>Application Name</name>
    <message>
        <source>Corvane Update Utility</source>
        <translation>Utilitário de atualização Corvane</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Connect a device to check for updates</source>
        <translation>Conecte um dispositivo para verificar se há atualizações</translation>
    </message>
    <message>
        <source>Multiple devices connected.

Connect one device only to check for updates.</source>
        <translation>Vários dispositivos conectados.

Conecte apenas um dispositivo para verificar se há atualizações.</translation>
    </message>
    <message>
        <source>Your device is up to date.
</source>
        <translation>Seu dispositivo está atualizado.
</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>Versão atual do software: %1</translation>
    </message>
    <message>
        <source>QUIT</source>
        <translation>SAIR</translation>
    </message>
    <message>
        <source>Updates are available for your device.</source>
        <translation>Há atualizações disponíveis para seu dispositivo.</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>Nova versão do software: %1</translation>
    </message>
    <message>
        <source>Ensure coil is connected and batteries are charged</source>
        <translation>Verifique se a bobina está conectada e se as baterias estão carregadas</translation>
    </message>
    <message>
        <source>INSTALL</source>
        <translation>INSTALAR</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Please use the latest Corvane Update Utility to ensure successful installation</source>
        <translation>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Use a versão mais recente do Utilitário de atualização Corvane para garantir que a instalação seja concluída com sucesso</translation>
    </message>
    <message>
        <source>No previous update versions available.</source>
        <translation>Nenhuma versão anterior de atualização disponível.</translation>
    </message>
    <message>
        <source>Restore a previous update version.</source>
        <translation>Restaurar uma versão anterior da atualização.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;BAIXAR E INSTALAR&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Baixando...</translation>
    </message>
    <message>
        <source>Preparing to install...</source>
        <translation>Preparando a instalação...</translation>
    </message>
    <message>
        <source>Installing...

Do not disconnect or turn off your device.</source>
        <translation>Instalando...

Não desconecte nem desligue seu dispositivo.</translation>
    </message>
    <message>
        <source>Installation complete.

Your device can now be disconnected.</source>
        <translation>Instalação concluída.

Agora você pode desconectar seu dispositivo.</translation>
    </message>
    <message>
        <source>Installation failed.</source>
        <translation>Falha na instalação.</translation>
    </message>
    <message>
        <source>The update has not been installed.&lt;br/&gt;
Try again, or contact a &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane service centre&lt;/span&gt;&lt;/a&gt; for assistance.</source>
        <translation>A atualização não foi instalada.&lt;br/&gt;
Tente novamente ou entre em contato com uma &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;assistência técnica Corvane&lt;/span&gt;&lt;/a&gt; para obter ajuda.</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>TENTAR NOVAMENTE</translation>
    </message>
    <message>
        <source>%1 identified.

Checking for updates...</source>
        <translation>%1 identificado.

Verificando atualizações...</translation>
    </message>
    <message>
        <source>The window stays open until the installation has ended: closing it now would leave the detector&apos;s update unfinished.</source>
        <translation>A janela permanece aberta até que a instalação termine: fechá-la agora deixaria a atualização do detector incompleta.</translation>
    </message>
</context>
<context>
    <name>QCoreApplication</name>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt; (%L1MB)</source>
        <translation>&lt;b&gt;BAIXAR E INSTALAR&lt;/b&gt; (%L1 MB)</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;BAIXAR E INSTALAR&lt;/b&gt;</translation>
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
        <translation>Sobre o %1</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>More options</source>
        <translation>Mais opções</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>Versão atual do software: %1</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>Nova versão do software: %1</translation>
    </message>
    <message>
        <source>Battery Status Check Failed. Restart the detector then retry.</source>
        <translation>Falha ao verificar a bateria. Reinicie o detector e tente de novo.</translation>
    </message>
    <message>
        <source>Battery Low. Please charge your detector then retry.</source>
        <translation>Bateria fraca. Carregue o detector e tente novamente.</translation>
    </message>
    <message>
        <source>The detector does not allow an update at the moment, for example because its battery is low.</source>
        <translation>O detector não permite uma atualização no momento, por exemplo, porque a bateria está fraca.</translation>
    </message>
    <message>
        <source>The detector cannot keep its settings for this older software version.</source>
        <translation>O detector não consegue manter suas configurações nesta versão de software mais antiga.</translation>
    </message>
    <message>
        <source>The detector did not confirm its new software. TRY AGAIN checks it again.</source>
        <translation>O detector não confirmou seu novo software. TENTAR NOVAMENTE verifica outra vez.</translation>
    </message>
    <message>
        <source>&lt;b&gt;INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;INSTALAR&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Download progress (%1%)</source>
        <translation>Progresso do download (%1%)</translation>
    </message>
    <message>
        <source>Installation progress (%1%)</source>
        <translation>Progresso da instalação (%1%)</translation>
    </message>
    <message>
        <source>Not a firmware file:
%1</source>
        <translation>Não é um arquivo de firmware:
%1</translation>
    </message>
    <message>
        <source>The page of the Corvane service centre could not be opened. Its address is:
%1</source>
        <translation>Não foi possível abrir a página da assistência técnica Corvane. O endereço é:
%1</translation>
    </message>
</context>
</TS>
