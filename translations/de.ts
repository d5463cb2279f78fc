<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>tarnwick::Indicator</name>
    <message>
        <source>Stop on low battery (below %1 %)</source>
        <translation>Bei schwachem Akku beenden (unter %1 %)</translation>
    </message>
    <message>
        <source>Start the tarnwick service</source>
        <translation>Den tarnwick-Dienst starten</translation>
    </message>
    <message>
        <source>Keep awake</source>
        <translation>Wach halten</translation>
    </message>
    <message>
        <source>15 minutes</source>
        <translation>15 Minuten</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 Stunde</translation>
    </message>
    <message>
        <source>2 hours</source>
        <translation>2 Stunden</translation>
    </message>
    <message>
        <source>5 hours</source>
        <translation>5 Stunden</translation>
    </message>
    <message>
        <source>Indefinitely</source>
        <translation>Unbegrenzt</translation>
    </message>
    <message>
        <source>Until…</source>
        <translation>Bis …</translation>
    </message>
    <message>
        <source>Stop keeping awake</source>
        <translation>Wach halten beenden</translation>
    </message>
    <message>
        <source>Suspend now</source>
        <translation>Jetzt in Bereitschaft versetzen</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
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
        <translation>Auch bei geschlossenem Deckel – das Deckel-Hilfsprogramm ist nicht installiert</translation>
    </message>
    <message>
        <source>Also with the lid closed — the lid helper does not get the lease</source>
        <translation>Auch bei geschlossenem Deckel – das Deckel-Hilfsprogramm erhält die Freigabe nicht</translation>
    </message>
    <message>
        <source>The tarnwick service is not running.</source>
        <translation>Der tarnwick-Dienst läuft nicht.</translation>
    </message>
    <message>
        <source>Also with the lid closed</source>
        <translation>Auch bei geschlossenem Deckel</translation>
    </message>
</context>
<context>
    <name>tarnwick::Installer</name>
    <message>
        <source>Removed, and the lid override is cleared.</source>
        <translation>Entfernt; der Deckel wird wieder vom System verwaltet.</translation>
    </message>
    <message>
        <source>The tarnwick-lid package is not installed. Install it first (sudo apt install tarnwick-lid), then press Install again.</source>
        <translation>Das Paket tarnwick-lid ist nicht installiert. Installieren Sie es zuerst (sudo apt install tarnwick-lid) und klicken Sie dann erneut auf „Installieren“.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>Installiert</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>Nicht installiert</translation>
    </message>
    <message>
        <source>Reinstall</source>
        <translation>Neu installieren</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>Removing…</source>
        <translation>Wird entfernt …</translation>
    </message>
    <message>
        <source>Installing…</source>
        <translation>Wird installiert …</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>The install did not finish.</source>
        <translation>Die Installation wurde nicht abgeschlossen.</translation>
    </message>
    <message>
        <source>This copy of Tarnwick Lid is damaged.</source>
        <translation>Diese Kopie von Tarnwick Lid ist beschädigt.</translation>
    </message>
    <message>
        <source>Could not prepare the command.</source>
        <translation>Der Befehl konnte nicht vorbereitet werden.</translation>
    </message>
    <message>
        <source>Lets Tarnwick keep this Mac awake with the lid closed.

Installing puts a small background service in place, which needs an administrator password once. The permission it grants is time-limited and is withdrawn whenever Tarnwick stops renewing it, so nothing keeps a Mac awake by accident.</source>
        <translation>Damit kann Tarnwick diesen Mac auch bei geschlossenem Deckel wach halten.

Bei der Installation wird ein kleiner Hintergrunddienst eingerichtet, der einmalig ein Administratorpasswort benötigt. Die erteilte Erlaubnis ist zeitlich begrenzt und erlischt, sobald Tarnwick sie nicht mehr erneuert – so hält nichts einen Mac versehentlich wach.</translation>
    </message>
    <message>
        <source>macOS will ask for your password.</source>
        <translation>macOS wird Sie nach Ihrem Passwort fragen.</translation>
    </message>
    <message>
        <source>In Tarnwick, switch on Keep awake with the lid closed in Settings › General. Tarnwick Lid is now in Applications, to remove it later.</source>
        <translation>Schalten Sie in Tarnwick unter Einstellungen › Allgemein „Bei geschlossenem Deckel wach halten“ ein. Tarnwick Lid liegt jetzt im Ordner „Programme“, um es später zu entfernen.</translation>
    </message>
    <message>
        <source>In Tarnwick, switch on Keep awake with the lid closed in Settings › General.</source>
        <translation>Schalten Sie in Tarnwick unter Einstellungen › Allgemein „Bei geschlossenem Deckel wach halten“ ein.</translation>
    </message>
    <message>
        <source>Lets Tarnwick keep this computer awake with the lid closed.

Installing starts a small background service, which needs an administrator password once. The permission it grants is time-limited and is withdrawn whenever Tarnwick stops renewing it, so nothing keeps a computer awake by accident.</source>
        <translation>Damit kann Tarnwick diesen Computer auch bei geschlossenem Deckel wach halten.

Bei der Installation wird ein kleiner Hintergrunddienst gestartet, der einmalig ein Administratorpasswort benötigt. Die erteilte Erlaubnis ist zeitlich begrenzt und erlischt, sobald Tarnwick sie nicht mehr erneuert – so hält nichts einen Computer versehentlich wach.</translation>
    </message>
    <message>
        <source>The system will ask for your password.</source>
        <translation>Das System wird Sie nach Ihrem Passwort fragen.</translation>
    </message>
    <message>
        <source>In the Tarnwick indicator&apos;s menu, tick Also with the lid closed (or run tarnwick --set keepAwakeWithLidClosed=true). Open Tarnwick Lid again to remove it later.</source>
        <translation>Im Menü der Tarnwick-Anzeige „Auch bei geschlossenem Deckel“ ankreuzen (oder tarnwick --set keepAwakeWithLidClosed=true). Zum Entfernen Tarnwick Lid erneut öffnen.</translation>
    </message>
    <message>
        <source>In the Tarnwick indicator&apos;s menu, tick Also with the lid closed (or run tarnwick --set keepAwakeWithLidClosed=true).</source>
        <translation>Im Menü der Tarnwick-Anzeige „Auch bei geschlossenem Deckel“ ankreuzen (oder tarnwick --set keepAwakeWithLidClosed=true).</translation>
    </message>
    <message>
        <source>Could not ask for an administrator password:</source>
        <translation>Das Administratorpasswort konnte nicht abgefragt werden:</translation>
    </message>
    <message>
        <source>Could not get administrator rights.</source>
        <translation>Administratorrechte konnten nicht erlangt werden.</translation>
    </message>
</context>
<context>
    <name>tarnwick::SessionActions</name>
    <message>
        <source>The tarnwick service could not be started</source>
        <translation>Der tarnwick-Dienst konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>The computer could not be suspended</source>
        <translation>Der Computer konnte nicht in Bereitschaft versetzt werden</translation>
    </message>
    <message>
        <source>%1: there is no connection to the bus.</source>
        <translation>%1: Es besteht keine Verbindung zum Bus.</translation>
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
        <translation>Tarnwick-Einstellungen</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>Nichts</translation>
    </message>
    <message>
        <source>The system</source>
        <translation>Das System</translation>
    </message>
    <message>
        <source>The system and the display</source>
        <translation>Das System und den Bildschirm</translation>
    </message>
    <message>
        <source>Lid:</source>
        <translation>Deckel:</translation>
    </message>
    <message>
        <source>Battery:</source>
        <translation>Akku:</translation>
    </message>
    <message>
        <source>Triggers:</source>
        <translation>Auslöser:</translation>
    </message>
    <message>
        <source>Notifications:</source>
        <translation>Benachrichtigungen:</translation>
    </message>
    <message>
        <source>The settings file was refused (%1); the settings in force are shown.</source>
        <translation>Die Einstellungsdatei wurde abgelehnt (%1); angezeigt werden die geltenden Einstellungen.</translation>
    </message>
    <message>
        <source>Stay awake with the display o&amp;ff</source>
        <translation>Auch bei ausgeschaltetem &amp;Bildschirm wach bleiben</translation>
    </message>
    <message>
        <source>Also keep awake with the &amp;lid closed</source>
        <translation>Auch bei geschlossenem &amp;Deckel wach halten</translation>
    </message>
    <message>
        <source>Stop on low &amp;battery, below</source>
        <translation>Bei schwachem A&amp;kku beenden, unter</translation>
    </message>
    <message>
        <source>Stop as soon as the computer r&amp;uns on battery</source>
        <translation>Beenden, &amp;sobald der Computer im Akkubetrieb läuft</translation>
    </message>
    <message>
        <source>A&amp;dd…</source>
        <translation>&amp;Hinzufügen …</translation>
    </message>
    <message>
        <source>&amp;Edit…</source>
        <translation>B&amp;earbeiten …</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>Ent&amp;fernen</translation>
    </message>
    <message>
        <source>Show &amp;notifications</source>
        <translation>Benachrichtigungen an&amp;zeigen</translation>
    </message>
    <message>
        <source>Keep awake when any holds</source>
        <translation>Wach halten, wenn einer zutrifft</translation>
    </message>
    <message>
        <source>Keep awake when all hold</source>
        <translation>Wach halten, wenn alle zutreffen</translation>
    </message>
    <message>
        <source>&amp;Keep awake:</source>
        <translation>&amp;Wach halten:</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Anwenden</translation>
    </message>
    <message>
        <source>None: only the sessions you start keep awake</source>
        <translation>Keine: Nur von Ihnen gestartete Sitzungen halten wach</translation>
    </message>
    <message>
        <source>Add a trigger</source>
        <translation>Auslöser hinzufügen</translation>
    </message>
    <message>
        <source>Change the trigger</source>
        <translation>Auslöser ändern</translation>
    </message>
</context>
<context>
    <name>tarnwick::TriggerDialog</name>
    <message>
        <source>Sun</source>
        <translation>So</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Di</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mi</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Do</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Auslöser</translation>
    </message>
    <message>
        <source>A program is running</source>
        <translation>Ein Programm läuft</translation>
    </message>
    <message>
        <source>An external display is connected</source>
        <translation>Ein externer Bildschirm ist angeschlossen</translation>
    </message>
    <message>
        <source>A volume is mounted</source>
        <translation>Ein Datenträger ist eingehängt</translation>
    </message>
    <message>
        <source>The power adapter is connected</source>
        <translation>Das Netzteil ist angeschlossen</translation>
    </message>
    <message>
        <source>The battery is charged enough</source>
        <translation>Der Akku ist ausreichend geladen</translation>
    </message>
    <message>
        <source>The time is within a window</source>
        <translation>Die Uhrzeit liegt in einem Zeitfenster</translation>
    </message>
    <message>
        <source>its file name, such as vlc</source>
        <translation>sein Dateiname, etwa vlc</translation>
    </message>
    <message>
        <source>&amp;Program:</source>
        <translation>&amp;Programm:</translation>
    </message>
    <message>
        <source>Holds while any external display is connected.</source>
        <translation>Trifft zu, solange ein externer Bildschirm angeschlossen ist.</translation>
    </message>
    <message>
        <source>its label, as under /media</source>
        <translation>seine Bezeichnung, wie unter /media</translation>
    </message>
    <message>
        <source>&amp;Volume:</source>
        <translation>&amp;Datenträger:</translation>
    </message>
    <message>
        <source>Holds while the computer runs on the power adapter.</source>
        <translation>Trifft zu, solange der Computer am Netzteil läuft.</translation>
    </message>
    <message>
        <source>Charge at &amp;least:</source>
        <translation>&amp;Ladestand mindestens:</translation>
    </message>
    <message>
        <source>Also holds where no battery charge is known.</source>
        <translation>Trifft auch zu, wenn kein Ladestand bekannt ist.</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>&amp;Von:</translation>
    </message>
    <message>
        <source>&amp;Until:</source>
        <translation>&amp;Bis:</translation>
    </message>
    <message>
        <source>On:</source>
        <translation>Tage:</translation>
    </message>
    <message>
        <source>No day ticked: every day. An end before the start runs past midnight.</source>
        <translation>Kein Tag angekreuzt: jeden Tag. Ein Ende vor dem Beginn reicht über Mitternacht.</translation>
    </message>
    <message>
        <source>&amp;Keep awake while:</source>
        <translation>&amp;Wach halten, solange:</translation>
    </message>
    <message>
        <source>Name the program.</source>
        <translation>Geben Sie das Programm an.</translation>
    </message>
    <message>
        <source>Name the volume.</source>
        <translation>Geben Sie den Datenträger an.</translation>
    </message>
    <message>
        <source>The window needs an end other than its start.</source>
        <translation>Ende und Beginn des Zeitfensters müssen sich unterscheiden.</translation>
    </message>
    <message>
        <source>%1 is running</source>
        <translation>%1 läuft</translation>
    </message>
    <message>
        <source>%1 is in front — never holds here: this system does not tell which program is in front</source>
        <translation>%1 ist im Vordergrund – trifft hier nie zu: Dieses System meldet nicht, welches Programm im Vordergrund ist</translation>
    </message>
    <message>
        <source>an external display is connected</source>
        <translation>ein externer Bildschirm ist angeschlossen</translation>
    </message>
    <message>
        <source>the volume %1 is mounted</source>
        <translation>der Datenträger %1 ist eingehängt</translation>
    </message>
    <message>
        <source>the power adapter is connected</source>
        <translation>das Netzteil ist angeschlossen</translation>
    </message>
    <message>
        <source>the battery is charged to at least %1 %</source>
        <translation>der Akku ist zu mindestens %1 % geladen</translation>
    </message>
    <message>
        <source>it is between %1 and %2</source>
        <translation>es ist zwischen %1 und %2</translation>
    </message>
    <message>
        <source>it is between %1 and %2 on %3</source>
        <translation>es ist zwischen %1 und %2 am %3</translation>
    </message>
    <message>
        <source>, </source>
        <comment>between the weekdays of a time window</comment>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>tarnwick::UntilDialog</name>
    <message>
        <source>Keep Awake Until</source>
        <translation>Wach halten bis</translation>
    </message>
    <message>
        <source>Keep awake until:</source>
        <translation>Wach halten bis:</translation>
    </message>
</context>
</TS>
