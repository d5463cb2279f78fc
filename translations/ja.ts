<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="en">
<context>
    <name>tarnwick::Indicator</name>
    <message>
        <source>Stop on low battery (below %1 %)</source>
        <translation>バッテリー残量が少ないときに停止（%1 % 未満）</translation>
    </message>
    <message>
        <source>Start the tarnwick service</source>
        <translation>tarnwick サービスを開始</translation>
    </message>
    <message>
        <source>Keep awake</source>
        <translation>スリープ防止</translation>
    </message>
    <message>
        <source>15 minutes</source>
        <translation>15 分</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 時間</translation>
    </message>
    <message>
        <source>2 hours</source>
        <translation>2 時間</translation>
    </message>
    <message>
        <source>5 hours</source>
        <translation>5 時間</translation>
    </message>
    <message>
        <source>Indefinitely</source>
        <translation>無期限</translation>
    </message>
    <message>
        <source>Until…</source>
        <translation>時刻を指定…</translation>
    </message>
    <message>
        <source>Stop keeping awake</source>
        <translation>スリープ防止を停止</translation>
    </message>
    <message>
        <source>Suspend now</source>
        <translation>今すぐサスペンド</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>設定…</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Tarnwick</source>
        <translation>Tarnwick</translation>
    </message>
</context>
<context>
    <name>tarnwick::IndicatorLook</name>
    <message>
        <source>Also with the lid closed — the lid helper is not installed</source>
        <translation>蓋を閉じているときも — 蓋のヘルパーがインストールされていません</translation>
    </message>
    <message>
        <source>Also with the lid closed — the lid helper does not get the lease</source>
        <translation>蓋を閉じているときも — 蓋のヘルパーが許可を受け取っていません</translation>
    </message>
    <message>
        <source>The tarnwick service is not running.</source>
        <translation>tarnwick サービスが実行されていません。</translation>
    </message>
    <message>
        <source>Also with the lid closed</source>
        <translation>蓋を閉じているときも</translation>
    </message>
</context>
<context>
    <name>tarnwick::Installer</name>
    <message>
        <source>Removed, and the lid override is cleared.</source>
        <translation>削除しました。蓋の扱いはシステムに戻りました。</translation>
    </message>
    <message>
        <source>The tarnwick-lid package is not installed. Install it first (sudo apt install tarnwick-lid), then press Install again.</source>
        <translation>tarnwick-lid パッケージがインストールされていません。先にインストールしてから (sudo apt install tarnwick-lid)、もう一度「インストール」を押してください。</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>インストール済み</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>未インストール</translation>
    </message>
    <message>
        <source>Reinstall</source>
        <translation>再インストール</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>インストール</translation>
    </message>
    <message>
        <source>Removing…</source>
        <translation>削除しています…</translation>
    </message>
    <message>
        <source>Installing…</source>
        <translation>インストールしています…</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>キャンセルしました。</translation>
    </message>
    <message>
        <source>The install did not finish.</source>
        <translation>インストールが完了しませんでした。</translation>
    </message>
    <message>
        <source>This copy of Tarnwick Lid is damaged.</source>
        <translation>この Tarnwick Lid は破損しています。</translation>
    </message>
    <message>
        <source>Could not prepare the command.</source>
        <translation>コマンドを準備できませんでした。</translation>
    </message>
    <message>
        <source>Lets Tarnwick keep this Mac awake with the lid closed.

Installing puts a small background service in place, which needs an administrator password once. The permission it grants is time-limited and is withdrawn whenever Tarnwick stops renewing it, so nothing keeps a Mac awake by accident.</source>
        <translation>Tarnwick で、蓋を閉じたときもこの Mac のスリープを防止できるようにします。

インストールすると小さなバックグラウンドサービスが配置されます。管理者パスワードが一度だけ必要です。このサービスが与える許可には期限があり、Tarnwick が更新をやめるとすぐに取り消されるため、意図せず Mac のスリープが防止され続けることはありません。</translation>
    </message>
    <message>
        <source>macOS will ask for your password.</source>
        <translation>macOS がパスワードを尋ねます。</translation>
    </message>
    <message>
        <source>In Tarnwick, switch on Keep awake with the lid closed in Settings › General. Tarnwick Lid is now in Applications, to remove it later.</source>
        <translation>Tarnwick の「設定」›「一般」で「蓋を閉じてもスリープ防止」をオンにしてください。Tarnwick Lid は「アプリケーション」フォルダーにあり、後で削除できます。</translation>
    </message>
    <message>
        <source>In Tarnwick, switch on Keep awake with the lid closed in Settings › General.</source>
        <translation>Tarnwick の「設定」›「一般」で「蓋を閉じてもスリープ防止」をオンにしてください。</translation>
    </message>
    <message>
        <source>Lets Tarnwick keep this computer awake with the lid closed.

Installing starts a small background service, which needs an administrator password once. The permission it grants is time-limited and is withdrawn whenever Tarnwick stops renewing it, so nothing keeps a computer awake by accident.</source>
        <translation>Tarnwick で、蓋を閉じたときもこのコンピューターのスリープを防止できるようにします。

インストールすると小さなバックグラウンドサービスが起動します。管理者パスワードが一度だけ必要です。このサービスが与える許可には期限があり、Tarnwick が更新をやめるとすぐに取り消されるため、意図せずコンピューターのスリープが防止され続けることはありません。</translation>
    </message>
    <message>
        <source>The system will ask for your password.</source>
        <translation>システムがパスワードを尋ねます。</translation>
    </message>
    <message>
        <source>In the Tarnwick indicator&apos;s menu, tick Also with the lid closed (or run tarnwick --set keepAwakeWithLidClosed=true). Open Tarnwick Lid again to remove it later.</source>
        <translation>Tarnwick インジケーターのメニューで「蓋を閉じているときも」をオン (または tarnwick --set keepAwakeWithLidClosed=true)。削除は Tarnwick Lid を再度開いて行います。</translation>
    </message>
    <message>
        <source>In the Tarnwick indicator&apos;s menu, tick Also with the lid closed (or run tarnwick --set keepAwakeWithLidClosed=true).</source>
        <translation>Tarnwick インジケーターのメニューで「蓋を閉じているときも」をオン (または tarnwick --set keepAwakeWithLidClosed=true)。</translation>
    </message>
    <message>
        <source>Could not ask for an administrator password:</source>
        <translation>管理者パスワードを尋ねられませんでした:</translation>
    </message>
    <message>
        <source>Could not get administrator rights.</source>
        <translation>管理者権限を取得できませんでした。</translation>
    </message>
</context>
<context>
    <name>tarnwick::SessionActions</name>
    <message>
        <source>The tarnwick service could not be started</source>
        <translation>tarnwick サービスを開始できませんでした</translation>
    </message>
    <message>
        <source>The computer could not be suspended</source>
        <translation>コンピューターをサスペンドできませんでした</translation>
    </message>
    <message>
        <source>%1: there is no connection to the bus.</source>
        <translation>%1: バスに接続されていません。</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>tarnwick::SettingsWindow</name>
    <message>
        <source>Tarnwick Settings</source>
        <translation>Tarnwick の設定</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>The system</source>
        <translation>システム</translation>
    </message>
    <message>
        <source>The system and the display</source>
        <translation>システムと画面</translation>
    </message>
    <message>
        <source>Lid:</source>
        <translation>蓋:</translation>
    </message>
    <message>
        <source>Battery:</source>
        <translation>バッテリー:</translation>
    </message>
    <message>
        <source>Triggers:</source>
        <translation>トリガー:</translation>
    </message>
    <message>
        <source>Notifications:</source>
        <translation>通知:</translation>
    </message>
    <message>
        <source>The settings file was refused (%1); the settings in force are shown.</source>
        <translation>設定ファイルが拒否されました (%1)。現在有効な設定を表示しています。</translation>
    </message>
    <message>
        <source>Stay awake with the display o&amp;ff</source>
        <translation>画面がオフでもスリープ防止を続ける(&amp;F)</translation>
    </message>
    <message>
        <source>Also keep awake with the &amp;lid closed</source>
        <translation>蓋を閉じているときもスリープ防止(&amp;L)</translation>
    </message>
    <message>
        <source>Stop on low &amp;battery, below</source>
        <translation>バッテリー残量が次を下回ったら停止(&amp;B):</translation>
    </message>
    <message>
        <source>Stop as soon as the computer r&amp;uns on battery</source>
        <translation>バッテリー駆動になったらすぐに停止(&amp;U)</translation>
    </message>
    <message>
        <source>A&amp;dd…</source>
        <translation>追加(&amp;D)…</translation>
    </message>
    <message>
        <source>&amp;Edit…</source>
        <translation>編集(&amp;E)…</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>削除(&amp;R)</translation>
    </message>
    <message>
        <source>Show &amp;notifications</source>
        <translation>通知を表示(&amp;N)</translation>
    </message>
    <message>
        <source>Keep awake when any holds</source>
        <translation>いずれかが成り立つときスリープ防止</translation>
    </message>
    <message>
        <source>Keep awake when all hold</source>
        <translation>すべてが成り立つときスリープ防止</translation>
    </message>
    <message>
        <source>&amp;Keep awake:</source>
        <translation>スリープ防止(&amp;K):</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>適用(&amp;A)</translation>
    </message>
    <message>
        <source>None: only the sessions you start keep awake</source>
        <translation>なし: 自分で開始したセッションのときだけスリープ防止</translation>
    </message>
    <message>
        <source>Add a trigger</source>
        <translation>トリガーを追加</translation>
    </message>
    <message>
        <source>Change the trigger</source>
        <translation>トリガーを変更</translation>
    </message>
</context>
<context>
    <name>tarnwick::TriggerDialog</name>
    <message>
        <source>Sun</source>
        <translation>日</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>月</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>火</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>水</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>木</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>金</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>土</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>トリガー</translation>
    </message>
    <message>
        <source>A program is running</source>
        <translation>プログラムが実行中</translation>
    </message>
    <message>
        <source>An external display is connected</source>
        <translation>外部ディスプレイが接続されている</translation>
    </message>
    <message>
        <source>A volume is mounted</source>
        <translation>ボリュームがマウントされている</translation>
    </message>
    <message>
        <source>The power adapter is connected</source>
        <translation>電源アダプターが接続されている</translation>
    </message>
    <message>
        <source>The battery is charged enough</source>
        <translation>バッテリーが十分に充電されている</translation>
    </message>
    <message>
        <source>The time is within a window</source>
        <translation>時刻が指定の時間帯内</translation>
    </message>
    <message>
        <source>its file name, such as vlc</source>
        <translation>ファイル名 (例: vlc)</translation>
    </message>
    <message>
        <source>&amp;Program:</source>
        <translation>プログラム(&amp;P):</translation>
    </message>
    <message>
        <source>Holds while any external display is connected.</source>
        <translation>外部ディスプレイが接続されている間は成立します。</translation>
    </message>
    <message>
        <source>its label, as under /media</source>
        <translation>ラベル (/media 以下の名前)</translation>
    </message>
    <message>
        <source>&amp;Volume:</source>
        <translation>ボリューム(&amp;V):</translation>
    </message>
    <message>
        <source>Holds while the computer runs on the power adapter.</source>
        <translation>コンピューターが電源アダプターで動作している間は成立します。</translation>
    </message>
    <message>
        <source>Charge at &amp;least:</source>
        <translation>最低残量(&amp;L):</translation>
    </message>
    <message>
        <source>Also holds where no battery charge is known.</source>
        <translation>バッテリー残量が不明なときも成立します。</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>開始(&amp;F):</translation>
    </message>
    <message>
        <source>&amp;Until:</source>
        <translation>終了(&amp;U):</translation>
    </message>
    <message>
        <source>On:</source>
        <translation>曜日:</translation>
    </message>
    <message>
        <source>No day ticked: every day. An end before the start runs past midnight.</source>
        <translation>曜日の指定なし: 毎日。終了が開始より前なら午前 0 時をまたぎます。</translation>
    </message>
    <message>
        <source>&amp;Keep awake while:</source>
        <translation>スリープ防止する条件(&amp;K):</translation>
    </message>
    <message>
        <source>Name the program.</source>
        <translation>プログラムを指定してください。</translation>
    </message>
    <message>
        <source>Name the volume.</source>
        <translation>ボリュームを指定してください。</translation>
    </message>
    <message>
        <source>The window needs an end other than its start.</source>
        <translation>時間帯の終了は開始と異なる時刻にしてください。</translation>
    </message>
    <message>
        <source>%1 is running</source>
        <translation>%1 が実行中</translation>
    </message>
    <message>
        <source>%1 is in front — never holds here: this system does not tell which program is in front</source>
        <translation>%1 が最前面 — ここでは成立しません: このシステムでは最前面のプログラムを知ることができません</translation>
    </message>
    <message>
        <source>an external display is connected</source>
        <translation>外部ディスプレイが接続されている</translation>
    </message>
    <message>
        <source>the volume %1 is mounted</source>
        <translation>ボリューム %1 がマウントされている</translation>
    </message>
    <message>
        <source>the power adapter is connected</source>
        <translation>電源アダプターが接続されている</translation>
    </message>
    <message>
        <source>the battery is charged to at least %1 %</source>
        <translation>バッテリー残量が %1 % 以上</translation>
    </message>
    <message>
        <source>it is between %1 and %2</source>
        <translation>時刻が %1 から %2 の間</translation>
    </message>
    <message>
        <source>it is between %1 and %2 on %3</source>
        <translation>%3 の %1 から %2 の間</translation>
    </message>
    <message>
        <source>, </source>
        <comment>between the weekdays of a time window</comment>
        <translation>、</translation>
    </message>
</context>
<context>
    <name>tarnwick::UntilDialog</name>
    <message>
        <source>Keep Awake Until</source>
        <translation>スリープ防止の終了時刻</translation>
    </message>
    <message>
        <source>Keep awake until:</source>
        <translation>スリープ防止の終了時刻:</translation>
    </message>
</context>
</TS>
