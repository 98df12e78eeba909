<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Credits</source>
        <translation>致谢</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>ActivityIndicator</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
</context>
<context>
    <name>Application Name</name>
    <message>
        <source>Corvane Update Utility</source>
        <translation>Corvane 更新工具</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Connect a device to check for updates</source>
        <translation>请连接设备以检查更新</translation>
    </message>
    <message>
        <source>Multiple devices connected.

Connect one device only to check for updates.</source>
        <translation>已连接多台设备。

请仅连接一台设备以检查更新。</translation>
    </message>
    <message>
        <source>Your device is up to date.
</source>
        <translation>您的设备已是最新版本。
</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>当前软件版本：%1</translation>
    </message>
    <message>
        <source>QUIT</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Updates are available for your device.</source>
        <translation>您的设备有可用的更新。</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>新软件版本：%1</translation>
    </message>
    <message>
        <source>Ensure coil is connected and batteries are charged</source>
        <translation>请确保线圈已连接且电池已充电</translation>
    </message>
    <message>
        <source>INSTALL</source>
        <translation>安装</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; Please use the latest Corvane Update Utility to ensure successful installation</source>
        <translation>&lt;html&gt;&lt;img src=&apos;:/Warning-19.png&apos;&gt;&lt;/html&gt; 请使用最新版 Corvane 更新工具，以确保安装成功</translation>
    </message>
    <message>
        <source>No previous update versions available.</source>
        <translation>没有可用的旧版更新。</translation>
    </message>
    <message>
        <source>Restore a previous update version.</source>
        <translation>恢复以前的更新版本。</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;下载并安装&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>正在下载……</translation>
    </message>
    <message>
        <source>Preparing to install...</source>
        <translation>正在准备安装……</translation>
    </message>
    <message>
        <source>Installing...

Do not disconnect or turn off your device.</source>
        <translation>正在安装……

请勿断开设备连接或关闭设备电源。</translation>
    </message>
    <message>
        <source>Installation complete.

Your device can now be disconnected.</source>
        <translation>安装完成。

现在可以断开设备连接。</translation>
    </message>
    <message>
        <source>Installation failed.</source>
        <translation>安装失败。</translation>
    </message>
    <message>
        <source>The update has not been installed.&lt;br/&gt;
Try again, or contact a &lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane service centre&lt;/span&gt;&lt;/a&gt; for assistance.</source>
        <translation>更新未安装。&lt;br/&gt;
请重试，或联系&lt;a href=&quot;https://www.corvane.invalid/customer-care/service-support&quot;&gt;&lt;span style=&quot;color:#E1251B;&quot;&gt;Corvane 服务中心&lt;/span&gt;&lt;/a&gt;寻求帮助。</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>%1 identified.

Checking for updates...</source>
        <translation>已识别 %1。

正在检查更新……</translation>
    </message>
    <message>
        <source>The window stays open until the installation has ended: closing it now would leave the detector&apos;s update unfinished.</source>
        <translation>安装完成之前窗口将保持打开：现在关闭会使探测器的更新无法完成。</translation>
    </message>
</context>
<context>
    <name>QCoreApplication</name>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt; (%L1MB)</source>
        <translation>&lt;b&gt;下载并安装&lt;/b&gt; (%L1 MB)</translation>
    </message>
    <message>
        <source>&lt;b&gt;DOWNLOAD AND INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;下载并安装&lt;/b&gt;</translation>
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
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>fwup::MainWindow</name>
    <message>
        <source>About %1</source>
        <translation>关于 %1</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>More options</source>
        <translation>更多选项</translation>
    </message>
    <message>
        <source>Current software version: %1</source>
        <translation>当前软件版本：%1</translation>
    </message>
    <message>
        <source>New software version: %1</source>
        <translation>新软件版本：%1</translation>
    </message>
    <message>
        <source>Battery Status Check Failed. Restart the detector then retry.</source>
        <translation>电池状态检查失败。请重新启动探测器后重试。</translation>
    </message>
    <message>
        <source>Battery Low. Please charge your detector then retry.</source>
        <translation>电池电量低。请为探测器充电后重试。</translation>
    </message>
    <message>
        <source>The detector does not allow an update at the moment, for example because its battery is low.</source>
        <translation>探测器当前不允许更新，例如电池电量低时。</translation>
    </message>
    <message>
        <source>The detector cannot keep its settings for this older software version.</source>
        <translation>探测器无法为此旧版软件保留其设置。</translation>
    </message>
    <message>
        <source>The detector did not confirm its new software. TRY AGAIN checks it again.</source>
        <translation>探测器未确认其新软件。点击重试可再次检查。</translation>
    </message>
    <message>
        <source>&lt;b&gt;INSTALL&lt;/b&gt;</source>
        <translation>&lt;b&gt;安装&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Download progress (%1%)</source>
        <translation>下载进度 (%1%)</translation>
    </message>
    <message>
        <source>Installation progress (%1%)</source>
        <translation>安装进度 (%1%)</translation>
    </message>
    <message>
        <source>Not a firmware file:
%1</source>
        <translation>不是固件文件：
%1</translation>
    </message>
    <message>
        <source>The page of the Corvane service centre could not be opened. Its address is:
%1</source>
        <translation>无法打开 Corvane 服务中心的页面。网址为：
%1</translation>
    </message>
</context>
</TS>
