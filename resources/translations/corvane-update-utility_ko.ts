<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Credits</source>
        <translation>크레딧</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>닫기</translation>
    </message>
</context>
<context>
    <name>ActivityIndicator</name>
    <message>
        <source>Form</source>
        <translation>폼</translation>
    </message>
</context>
<context>
    <name>Application Name</name>
    <message>
        <source>Corvane Update Utility</source>
        <translation>Corvane 업데이트 유틸리티</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Connect a device to check for updates</source>
        <translation>업데이트를 확인하려면 장치를 연결하세요</translation>
    </message>
    <message>
        <source>Multiple devices connected.

Connect one device only to check for updates.</source>
        <translation>여러 장치가 연결되어 있습니다.

업데이트를 확인하려면 장치를 하나만 연결하세요.</translation>
    </message>
    <message>
        <source>Your device is up to date.
</source>
        <translation>장치가 최신 상태입니다.
</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>현재 소프트웨어 버전: %1</translation>
    </message>
    <message>
        <source>QUIT</source>
        <translation>종료</translation>
    </message>
    <message>
        <source>Updates are available for your device.</source>
        <translation>장치에 사용할 수 있는 업데이트가 있습니다.</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>새 소프트웨어 버전: %1</translation>
    </message>
    <message>
        <source>Ensure coil is connected and batteries are charged</source>
        <translation>코일이 연결되어 있고 배터리가 충전되어 있는지 확인하세요</translation>
    </message>
    <message>
        <source>INSTALL</source>
        <translation>설치</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Please use the latest Corvane Update Utility to ensure successful installation</source>
        <translation>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; 설치가 정상적으로 완료되도록 최신 Corvane 업데이트 유틸리티를 사용하세요</translation>
    </message>
    <message>
        <source>No previous update versions available.</source>
        <translation>사용 가능한 이전 업데이트 버전이 없습니다.</translation>
    </message>
    <message>
        <source>Restore a previous update version.</source>
        <translation>이전 업데이트 버전을 복원합니다.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;다운로드 및 설치&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>다운로드하는 중…</translation>
    </message>
    <message>
        <source>Preparing to install...</source>
        <translation>설치를 준비하는 중…</translation>
    </message>
    <message>
        <source>Installing...

Do not disconnect or turn off your device.</source>
        <translation>설치하는 중…

장치의 연결을 끊거나 전원을 끄지 마세요.</translation>
    </message>
    <message>
        <source>Installation complete.

Your device can now be disconnected.</source>
        <translation>설치가 완료되었습니다.

이제 장치 연결을 끊어도 됩니다.</translation>
    </message>
    <message>
        <source>Installation failed.</source>
        <translation>설치에 실패했습니다.</translation>
    </message>
    <message>
        <source>The update has not been installed.&lt;br/&gt;
Try again, or contact a &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane service centre&lt;/span&gt;&lt;/a&gt; for assistance.</source>
        <translation>업데이트가 설치되지 않았습니다.&lt;br/&gt;
다시 시도하거나 &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane 서비스 센터&lt;/span&gt;&lt;/a&gt;에 문의하여 도움을 받으세요.</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>다시 시도</translation>
    </message>
    <message>
        <source>%1 identified.

Checking for updates...</source>
        <translation>%1 장치를 인식했습니다.

업데이트를 확인하는 중…</translation>
    </message>
    <message>
        <source>The window stays open until the installation has ended: closing it now would leave the detector&apos;s update unfinished.</source>
        <translation>설치가 끝날 때까지 창이 닫히지 않습니다. 지금 닫으면 탐지기 업데이트가 완료되지 않은 상태로 남습니다.</translation>
    </message>
</context>
<context>
    <name>QCoreApplication</name>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt; (%L1MB)</source>
        <translation>&lt;b&gt;다운로드 및 설치&lt;/b&gt; (%L1MB)</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;다운로드 및 설치&lt;/b&gt;</translation>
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
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>fwup::MainWindow</name>
    <message>
        <source>About %1</source>
        <translation>프로그램 정보: %1</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>언어</translation>
    </message>
    <message>
        <source>More options</source>
        <translation>추가 옵션</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>현재 소프트웨어 버전: %1</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>새 소프트웨어 버전: %1</translation>
    </message>
    <message>
        <source>Battery Status Check Failed. Restart the detector then retry.</source>
        <translation>배터리 상태 확인 실패. 탐지기를 재시작한 후 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Battery Low. Please charge your detector then retry.</source>
        <translation>배터리가 부족합니다. 탐지기를 충전한 후 다시 시도하세요.</translation>
    </message>
    <message>
        <source>The detector does not allow an update at the moment, for example because its battery is low.</source>
        <translation>지금은 탐지기가 업데이트를 허용하지 않습니다. 배터리 부족 등이 원인일 수 있습니다.</translation>
    </message>
    <message>
        <source>The detector cannot keep its settings for this older software version.</source>
        <translation>이 이전 소프트웨어 버전에서는 탐지기의 설정을 유지할 수 없습니다.</translation>
    </message>
    <message>
        <source>The detector did not confirm its new software. TRY AGAIN checks it again.</source>
        <translation>탐지기가 새 소프트웨어를 확인하지 못했습니다. 다시 시도를 누르면 다시 확인합니다.</translation>
    </message>
    <message>
        <source>&lt;b&gt;INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;설치&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Download progress (%1%)</source>
        <translation>다운로드 진행률 (%1%)</translation>
    </message>
    <message>
        <source>Installation progress (%1%)</source>
        <translation>설치 진행률 (%1%)</translation>
    </message>
    <message>
        <source>Not a firmware file:
%1</source>
        <translation>펌웨어 파일이 아닙니다:
%1</translation>
    </message>
    <message>
        <source>The page of the Corvane service centre could not be opened. Its address is:
%1</source>
        <translation>Corvane 서비스 센터 페이지를 열 수 없습니다. 주소:
%1</translation>
    </message>
</context>
</TS>
