<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Credits</source>
        <translation>Благодарности</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>ЗАКРЫТЬ</translation>
    </message>
</context>
<context>
    <name>ActivityIndicator</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
</context>
<context>
    <name>Application Name</name>
    <message>
        <source>Corvane Update Utility</source>
        <translation>Утилита обновления Corvane</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Connect a device to check for updates</source>
        <translation>Подключите устройство, чтобы проверить наличие обновлений</translation>
    </message>
    <message>
        <source>Multiple devices connected.

Connect one device only to check for updates.</source>
        <translation>Подключено несколько устройств.

Чтобы проверить наличие обновлений, подключите только одно устройство.</translation>
    </message>
    <message>
        <source>Your device is up to date.
</source>
        <translation>Ваше устройство обновлено до последней версии.
</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>Текущая версия ПО: %1</translation>
    </message>
    <message>
        <source>QUIT</source>
        <translation>ВЫХОД</translation>
    </message>
    <message>
        <source>Updates are available for your device.</source>
        <translation>Для вашего устройства доступны обновления.</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>Новая версия ПО: %1</translation>
    </message>
    <message>
        <source>Ensure coil is connected and batteries are charged</source>
        <translation>Убедитесь, что катушка подключена, а батареи заряжены</translation>
    </message>
    <message>
        <source>INSTALL</source>
        <translation>УСТАНОВИТЬ</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Please use the latest Corvane Update Utility to ensure successful installation</source>
        <translation>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Для успешной установки используйте последнюю версию Утилиты обновления Corvane</translation>
    </message>
    <message>
        <source>No previous update versions available.</source>
        <translation>Предыдущие версии обновлений недоступны.</translation>
    </message>
    <message>
        <source>Restore a previous update version.</source>
        <translation>Восстановить предыдущую версию обновления.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;ЗАГРУЗИТЬ И УСТАНОВИТЬ&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Загрузка...</translation>
    </message>
    <message>
        <source>Preparing to install...</source>
        <translation>Подготовка к установке...</translation>
    </message>
    <message>
        <source>Installing...

Do not disconnect or turn off your device.</source>
        <translation>Установка...

Не отключайте и не выключайте устройство.</translation>
    </message>
    <message>
        <source>Installation complete.

Your device can now be disconnected.</source>
        <translation>Установка завершена.

Теперь устройство можно отключить.</translation>
    </message>
    <message>
        <source>Installation failed.</source>
        <translation>Установка не удалась.</translation>
    </message>
    <message>
        <source>The update has not been installed.&lt;br/&gt;
Try again, or contact a &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane service centre&lt;/span&gt;&lt;/a&gt; for assistance.</source>
        <translation>Обновление не установлено.&lt;br/&gt;
Повторите попытку или обратитесь за помощью в &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;сервисный центр Corvane&lt;/span&gt;&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>ПОВТОРИТЬ</translation>
    </message>
    <message>
        <source>%1 identified.

Checking for updates...</source>
        <translation>Устройство %1 определено.

Проверка обновлений...</translation>
    </message>
    <message>
        <source>The window stays open until the installation has ended: closing it now would leave the detector&apos;s update unfinished.</source>
        <translation>Окно останется открытым до окончания установки: если закрыть его сейчас, обновление детектора останется незавершённым.</translation>
    </message>
</context>
<context>
    <name>QCoreApplication</name>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt; (%L1MB)</source>
        <translation>&lt;b&gt;ЗАГРУЗИТЬ И УСТАНОВИТЬ&lt;/b&gt; (%L1 МБ)</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;ЗАГРУЗИТЬ И УСТАНОВИТЬ&lt;/b&gt;</translation>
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
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>fwup::MainWindow</name>
    <message>
        <source>About %1</source>
        <translation>О программе %1</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>More options</source>
        <translation>Дополнительные параметры</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>Текущая версия ПО: %1</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>Новая версия ПО: %1</translation>
    </message>
    <message>
        <source>Battery Status Check Failed. Restart the detector then retry.</source>
        <translation>Сбой проверки батареи. Перезапустите детектор и повторите попытку.</translation>
    </message>
    <message>
        <source>Battery Low. Please charge your detector then retry.</source>
        <translation>Батарея разряжена. Зарядите детектор и повторите попытку.</translation>
    </message>
    <message>
        <source>The detector does not allow an update at the moment, for example because its battery is low.</source>
        <translation>Детектор сейчас не позволяет выполнить обновление, например из-за низкого заряда батареи.</translation>
    </message>
    <message>
        <source>The detector cannot keep its settings for this older software version.</source>
        <translation>Детектор не может сохранить свои настройки для этой более старой версии программного обеспечения.</translation>
    </message>
    <message>
        <source>The detector did not confirm its new software. TRY AGAIN checks it again.</source>
        <translation>Детектор не подтвердил свое новое программное обеспечение. Кнопка ПОВТОРИТЬ проверит его еще раз.</translation>
    </message>
    <message>
        <source>&lt;b&gt;INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;УСТАНОВИТЬ&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Download progress (%1%)</source>
        <translation>Ход загрузки (%1%)</translation>
    </message>
    <message>
        <source>Installation progress (%1%)</source>
        <translation>Ход установки (%1%)</translation>
    </message>
    <message>
        <source>Not a firmware file:
%1</source>
        <translation>Это не файл прошивки:
%1</translation>
    </message>
    <message>
        <source>The page of the Corvane service centre could not be opened. Its address is:
%1</source>
        <translation>Не удалось открыть страницу сервисного центра Corvane. Её адрес:
%1</translation>
    </message>
</context>
</TS>
