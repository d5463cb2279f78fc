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
        <source>Stay awake with the display off</source>
        <translation>Auch bei ausgeschaltetem Bildschirm wach bleiben</translation>
    </message>
    <message>
        <source>Also keep awake with the lid closed</source>
        <translation>Auch bei geschlossenem Deckel wach halten</translation>
    </message>
    <message>
        <source>Stop on low battery, below</source>
        <translation>Bei schwachem Akku beenden, unter</translation>
    </message>
    <message>
        <source>Stop as soon as the computer runs on battery</source>
        <translation>Beenden, sobald der Computer im Akkubetrieb läuft</translation>
    </message>
    <message>
        <source>Show notifications</source>
        <translation>Benachrichtigungen anzeigen</translation>
    </message>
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
        <source>Keep awake:</source>
        <translation>Wach halten:</translation>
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
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Keep awake when any holds:</source>
        <translation>Wach halten, wenn einer zutrifft:</translation>
    </message>
    <message>
        <source>Keep awake when all hold:</source>
        <translation>Wach halten, wenn alle zutreffen:</translation>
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
