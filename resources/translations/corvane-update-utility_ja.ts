<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Credits</source>
        <translation>クレジット</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>ActivityIndicator</name>
    <message>
        <source>Form</source>
        <translation>フォーム</translation>
    </message>
</context>
<context>
    <name>Application Name</name>
    <message>
        <source>Corvane Update Utility</source>
        <translation>Corvane アップデートユーティリティ</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Connect a device to check for updates</source>
        <translation>アップデートを確認するには、デバイスを接続してください</translation>
    </message>
    <message>
        <source>Multiple devices connected.

Connect one device only to check for updates.</source>
        <translation>複数のデバイスが接続されています。

アップデートを確認するには、1台だけ接続してください。</translation>
    </message>
    <message>
        <source>Your device is up to date.
</source>
        <translation>お使いのデバイスは最新の状態です。
</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>現在のソフトウェアバージョン：%1</translation>
    </message>
    <message>
        <source>QUIT</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Updates are available for your device.</source>
        <translation>お使いのデバイスで利用できるアップデートがあります。</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>新しいソフトウェアバージョン：%1</translation>
    </message>
    <message>
        <source>Ensure coil is connected and batteries are charged</source>
        <translation>サーチコイルが接続され、電池が充電されていることを確認してください</translation>
    </message>
    <message>
        <source>INSTALL</source>
        <translation>インストール</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Please use the latest Corvane Update Utility to ensure successful installation</source>
        <translation>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; 確実にインストールするため、最新の Corvane アップデートユーティリティをご使用ください</translation>
    </message>
    <message>
        <source>No previous update versions available.</source>
        <translation>以前のアップデートバージョンはありません。</translation>
    </message>
    <message>
        <source>Restore a previous update version.</source>
        <translation>以前のアップデートバージョンを復元します。</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;ダウンロードしてインストール&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>ダウンロードしています…</translation>
    </message>
    <message>
        <source>Preparing to install...</source>
        <translation>インストールの準備をしています…</translation>
    </message>
    <message>
        <source>Installing...

Do not disconnect or turn off your device.</source>
        <translation>インストールしています…

デバイスの取り外しや電源オフはしないでください。</translation>
    </message>
    <message>
        <source>Installation complete.

Your device can now be disconnected.</source>
        <translation>インストールが完了しました。

デバイスの接続を外してもかまいません。</translation>
    </message>
    <message>
        <source>Installation failed.</source>
        <translation>インストールに失敗しました。</translation>
    </message>
    <message>
        <source>The update has not been installed.&lt;br/&gt;
Try again, or contact a &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane service centre&lt;/span&gt;&lt;/a&gt; for assistance.</source>
        <translation>アップデートはインストールされていません。&lt;br/&gt;
もう一度お試しいただくか、&lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane サービスセンター&lt;/span&gt;&lt;/a&gt;にお問い合わせください。</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>再試行</translation>
    </message>
    <message>
        <source>%1 identified.

Checking for updates...</source>
        <translation>%1 を検出しました。

アップデートを確認しています…</translation>
    </message>
    <message>
        <source>The window stays open until the installation has ended: closing it now would leave the detector&apos;s update unfinished.</source>
        <translation>インストールが完了するまで、ウィンドウは閉じられません。今閉じると、探知機のアップデートが完了しないままになります。</translation>
    </message>
</context>
<context>
    <name>QCoreApplication</name>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt; (%L1MB)</source>
        <translation>&lt;b&gt;ダウンロードしてインストール&lt;/b&gt; (%L1 MB)</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;ダウンロードしてインストール&lt;/b&gt;</translation>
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
        <translation>バージョン情報：%1</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>言語</translation>
    </message>
    <message>
        <source>More options</source>
        <translation>その他のオプション</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>現在のソフトウェアバージョン：%1</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>新しいソフトウェアバージョン：%1</translation>
    </message>
    <message>
        <source>Battery Status Check Failed. Restart the detector then retry.</source>
        <translation>電池の状態を確認できませんでした。探知機を再起動してから再試行してください。</translation>
    </message>
    <message>
        <source>Battery Low. Please charge your detector then retry.</source>
        <translation>電池残量が低下しています。充電して再試行してください。</translation>
    </message>
    <message>
        <source>The detector does not allow an update at the moment, for example because its battery is low.</source>
        <translation>現在、探知機はアップデートを受け付けていません。電池残量の低下などが考えられます。</translation>
    </message>
    <message>
        <source>The detector cannot keep its settings for this older software version.</source>
        <translation>この古いソフトウェアバージョンでは、探知機の設定を保持できません。</translation>
    </message>
    <message>
        <source>The detector did not confirm its new software. TRY AGAIN checks it again.</source>
        <translation>探知機は新しいソフトウェアを確認できませんでした。再試行を押すと、もう一度確認します。</translation>
    </message>
    <message>
        <source>&lt;b&gt;INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;インストール&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Download progress (%1%)</source>
        <translation>ダウンロードの進行状況 (%1%)</translation>
    </message>
    <message>
        <source>Installation progress (%1%)</source>
        <translation>インストールの進行状況 (%1%)</translation>
    </message>
    <message>
        <source>Not a firmware file:
%1</source>
        <translation>ファームウェアファイルではありません：
%1</translation>
    </message>
    <message>
        <source>The page of the Corvane service centre could not be opened. Its address is:
%1</source>
        <translation>サービスセンターの次のページを開けませんでした：
%1</translation>
    </message>
</context>
</TS>
