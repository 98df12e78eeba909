<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="mn_MN">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Credits</source>
        <translation>Талархал</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>ХААХ</translation>
    </message>
</context>
<context>
    <name>ActivityIndicator</name>
    <message>
        <source>Form</source>
        <translation>Маягт</translation>
    </message>
</context>
<context>
    <name>Application Name</name>
    <message>
        <source>Corvane Update Utility</source>
        <translation>Corvane шинэчлэлийн хэрэгсэл</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Connect a device to check for updates</source>
        <translation>Шинэчлэлт шалгахын тулд төхөөрөмжөө холбоно уу</translation>
    </message>
    <message>
        <source>Multiple devices connected.

Connect one device only to check for updates.</source>
        <translation>Олон төхөөрөмж холбогдсон байна.

Шинэчлэлт шалгахын тулд зөвхөн нэг төхөөрөмж холбоно уу.</translation>
    </message>
    <message>
        <source>Your device is up to date.
</source>
        <translation>Таны төхөөрөмж хамгийн сүүлийн хувилбартай байна.
</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>Одоогийн програм хангамжийн хувилбар: %1</translation>
    </message>
    <message>
        <source>QUIT</source>
        <translation>ГАРАХ</translation>
    </message>
    <message>
        <source>Updates are available for your device.</source>
        <translation>Таны төхөөрөмжид зориулсан шинэчлэлт бэлэн байна.</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>Програм хангамжийн шинэ хувилбар: %1</translation>
    </message>
    <message>
        <source>Ensure coil is connected and batteries are charged</source>
        <translation>Ороомог холбогдсон, батерей цэнэглэгдсэн эсэхийг шалгана уу</translation>
    </message>
    <message>
        <source>INSTALL</source>
        <translation>СУУЛГАХ</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Please use the latest Corvane Update Utility to ensure successful installation</source>
        <translation>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Суулгалт амжилттай болохын тулд Corvane шинэчлэлийн хэрэгслийн хамгийн сүүлийн хувилбарыг ашиглана уу</translation>
    </message>
    <message>
        <source>No previous update versions available.</source>
        <translation>Өмнөх шинэчлэлтийн хувилбар байхгүй байна.</translation>
    </message>
    <message>
        <source>Restore a previous update version.</source>
        <translation>Өмнөх шинэчлэлтийн хувилбарыг сэргээх.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ЦУЦЛАХ</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;ТАТАЖ АВААД СУУЛГАХ&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Татаж байна...</translation>
    </message>
    <message>
        <source>Preparing to install...</source>
        <translation>Суулгахад бэлтгэж байна...</translation>
    </message>
    <message>
        <source>Installing...

Do not disconnect or turn off your device.</source>
        <translation>Суулгаж байна...

Төхөөрөмжөө салгаж, унтрааж болохгүй.</translation>
    </message>
    <message>
        <source>Installation complete.

Your device can now be disconnected.</source>
        <translation>Суулгалт дууслаа.

Одоо төхөөрөмжөө салгаж болно.</translation>
    </message>
    <message>
        <source>Installation failed.</source>
        <translation>Суулгалт амжилтгүй боллоо.</translation>
    </message>
    <message>
        <source>The update has not been installed.&lt;br/&gt;
Try again, or contact a &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane service centre&lt;/span&gt;&lt;/a&gt; for assistance.</source>
        <translation>Шинэчлэлт суулгагдсангүй.&lt;br/&gt;
Дахин оролдох эсвэл тусламж авахын тулд &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane үйлчилгээний төвд&lt;/span&gt;&lt;/a&gt; хандана уу.</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>ДАХИН ОРОЛДОХ</translation>
    </message>
    <message>
        <source>%1 identified.

Checking for updates...</source>
        <translation>%1 танигдлаа.

Шинэчлэлт шалгаж байна...</translation>
    </message>
    <message>
        <source>The window stays open until the installation has ended: closing it now would leave the detector&apos;s update unfinished.</source>
        <translation>Суулгалт дуусах хүртэл цонх нээлттэй байна: одоо хаавал детекторын шинэчлэлт дуусаагүй үлдэнэ.</translation>
    </message>
</context>
<context>
    <name>QCoreApplication</name>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt; (%L1MB)</source>
        <translation>&lt;b&gt;ТАТАЖ АВААД СУУЛГАХ&lt;/b&gt; (%L1 МБ)</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;ТАТАЖ АВААД СУУЛГАХ&lt;/b&gt;</translation>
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
        <translation>За</translation>
    </message>
</context>
<context>
    <name>fwup::MainWindow</name>
    <message>
        <source>About %1</source>
        <translation>Програмын тухай: %1</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Хэл</translation>
    </message>
    <message>
        <source>More options</source>
        <translation>Бусад сонголт</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>Одоогийн програм хангамжийн хувилбар: %1</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>Програм хангамжийн шинэ хувилбар: %1</translation>
    </message>
    <message>
        <source>Battery Status Check Failed. Restart the detector then retry.</source>
        <translation>Батерейн шалгалт амжилтгүй. Детектороо унтрааж асаагаад дахин оролдоно уу.</translation>
    </message>
    <message>
        <source>Battery Low. Please charge your detector then retry.</source>
        <translation>Батерей сул байна. Цэнэглээд дахин оролдоно уу.</translation>
    </message>
    <message>
        <source>The detector does not allow an update at the moment, for example because its battery is low.</source>
        <translation>Илрүүлэгч одоогоор шинэчлэлт хийхийг зөвшөөрөхгүй байна, жишээ нь батерей нь сул үед.</translation>
    </message>
    <message>
        <source>The detector cannot keep its settings for this older software version.</source>
        <translation>Илрүүлэгч энэ хуучин програм хангамжийн хувилбарт тохиргоогоо хадгалж чадахгүй.</translation>
    </message>
    <message>
        <source>The detector did not confirm its new software. TRY AGAIN checks it again.</source>
        <translation>Илрүүлэгч шинэ програм хангамжаа баталгаажуулсангүй. ДАХИН ОРОЛДОХ товчийг дарвал дахин шалгана.</translation>
    </message>
    <message>
        <source>&lt;b&gt;INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;СУУЛГАХ&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Download progress (%1%)</source>
        <translation>Татах явц (%1%)</translation>
    </message>
    <message>
        <source>Installation progress (%1%)</source>
        <translation>Суулгах явц (%1%)</translation>
    </message>
    <message>
        <source>Not a firmware file:
%1</source>
        <translation>Програм хангамжийн файл биш байна:
%1</translation>
    </message>
    <message>
        <source>The page of the Corvane service centre could not be opened. Its address is:
%1</source>
        <translation>Corvane үйлчилгээний төвийн хуудсыг нээж чадсангүй. Хаяг нь:
%1</translation>
    </message>
</context>
</TS>
