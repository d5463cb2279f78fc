<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it" sourcelanguage="en">
<context>
    <name>tarnwick::Indicator</name>
    <message>
        <source>Stop on low battery (below %1 %)</source>
        <translation>Interrompi con batteria scarica (sotto il %1 %)</translation>
    </message>
    <message>
        <source>Start the tarnwick service</source>
        <translation>Avvia il servizio tarnwick</translation>
    </message>
    <message>
        <source>Keep awake</source>
        <translation>Mantieni attivo</translation>
    </message>
    <message>
        <source>15 minutes</source>
        <translation>15 minuti</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 ora</translation>
    </message>
    <message>
        <source>2 hours</source>
        <translation>2 ore</translation>
    </message>
    <message>
        <source>5 hours</source>
        <translation>5 ore</translation>
    </message>
    <message>
        <source>Indefinitely</source>
        <translation>A tempo indeterminato</translation>
    </message>
    <message>
        <source>Until…</source>
        <translation>Fino alle…</translation>
    </message>
    <message>
        <source>Stop keeping awake</source>
        <translation>Smetti di mantenere attivo</translation>
    </message>
    <message>
        <source>Suspend now</source>
        <translation>Sospendi ora</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Impostazioni…</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Esci</translation>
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
        <translation>Anche con il coperchio chiuso — l’assistente del coperchio non è installato</translation>
    </message>
    <message>
        <source>Also with the lid closed — the lid helper does not get the lease</source>
        <translation>Anche con il coperchio chiuso — l’assistente del coperchio non riceve l’autorizzazione</translation>
    </message>
    <message>
        <source>The tarnwick service is not running.</source>
        <translation>Il servizio tarnwick non è in esecuzione.</translation>
    </message>
    <message>
        <source>Also with the lid closed</source>
        <translation>Anche con il coperchio chiuso</translation>
    </message>
</context>
<context>
    <name>tarnwick::Installer</name>
    <message>
        <source>Removed, and the lid override is cleared.</source>
        <translation>Rimosso; il coperchio torna a essere gestito dal sistema.</translation>
    </message>
    <message>
        <source>The tarnwick-lid package is not installed. Install it first (sudo apt install tarnwick-lid), then press Install again.</source>
        <translation>Il pacchetto tarnwick-lid non è installato. Installalo prima (sudo apt install tarnwick-lid), poi premi di nuovo Installa.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Rimuovi</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>Installato</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>Non installato</translation>
    </message>
    <message>
        <source>Reinstall</source>
        <translation>Reinstalla</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installa</translation>
    </message>
    <message>
        <source>Removing…</source>
        <translation>Rimozione…</translation>
    </message>
    <message>
        <source>Installing…</source>
        <translation>Installazione…</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Annullato.</translation>
    </message>
    <message>
        <source>The install did not finish.</source>
        <translation>L’installazione non è stata completata.</translation>
    </message>
    <message>
        <source>This copy of Tarnwick Lid is damaged.</source>
        <translation>Questa copia di Tarnwick Lid è danneggiata.</translation>
    </message>
    <message>
        <source>Could not prepare the command.</source>
        <translation>Impossibile preparare il comando.</translation>
    </message>
    <message>
        <source>Lets Tarnwick keep this Mac awake with the lid closed.

Installing puts a small background service in place, which needs an administrator password once. The permission it grants is time-limited and is withdrawn whenever Tarnwick stops renewing it, so nothing keeps a Mac awake by accident.</source>
        <translation>Consente a Tarnwick di mantenere attivo questo Mac con il coperchio chiuso.

L’installazione aggiunge un piccolo servizio in background, che richiede una sola volta una password di amministratore. Il permesso che concede è limitato nel tempo e viene revocato non appena Tarnwick smette di rinnovarlo, così niente mantiene attivo un Mac per errore.</translation>
    </message>
    <message>
        <source>macOS will ask for your password.</source>
        <translation>macOS ti chiederà la password.</translation>
    </message>
    <message>
        <source>In Tarnwick, switch on Keep awake with the lid closed in Settings › General. Tarnwick Lid is now in Applications, to remove it later.</source>
        <translation>In Tarnwick, attiva «Mantieni attivo con il coperchio chiuso» in Impostazioni › Generali. Tarnwick Lid ora si trova in Applicazioni, per rimuoverlo in seguito.</translation>
    </message>
    <message>
        <source>In Tarnwick, switch on Keep awake with the lid closed in Settings › General.</source>
        <translation>In Tarnwick, attiva «Mantieni attivo con il coperchio chiuso» in Impostazioni › Generali.</translation>
    </message>
    <message>
        <source>Lets Tarnwick keep this computer awake with the lid closed.

Installing starts a small background service, which needs an administrator password once. The permission it grants is time-limited and is withdrawn whenever Tarnwick stops renewing it, so nothing keeps a computer awake by accident.</source>
        <translation>Consente a Tarnwick di mantenere attivo questo computer con il coperchio chiuso.

L’installazione avvia un piccolo servizio in background, che richiede una sola volta una password di amministratore. Il permesso che concede è limitato nel tempo e viene revocato non appena Tarnwick smette di rinnovarlo, così niente mantiene attivo un computer per errore.</translation>
    </message>
    <message>
        <source>The system will ask for your password.</source>
        <translation>Il sistema ti chiederà la password.</translation>
    </message>
    <message>
        <source>In the Tarnwick indicator&apos;s menu, tick Also with the lid closed (or run tarnwick --set keepAwakeWithLidClosed=true). Open Tarnwick Lid again to remove it later.</source>
        <translation>Spunta «Anche con il coperchio chiuso» nel menu dell’indicatore (o tarnwick --set keepAwakeWithLidClosed=true). Per rimuoverlo, riapri Tarnwick Lid.</translation>
    </message>
    <message>
        <source>In the Tarnwick indicator&apos;s menu, tick Also with the lid closed (or run tarnwick --set keepAwakeWithLidClosed=true).</source>
        <translation>Spunta «Anche con il coperchio chiuso» nel menu dell’indicatore (o tarnwick --set keepAwakeWithLidClosed=true).</translation>
    </message>
    <message>
        <source>Could not ask for an administrator password:</source>
        <translation>Impossibile chiedere una password di amministratore:</translation>
    </message>
    <message>
        <source>Could not get administrator rights.</source>
        <translation>Impossibile ottenere i privilegi di amministratore.</translation>
    </message>
</context>
<context>
    <name>tarnwick::SessionActions</name>
    <message>
        <source>The tarnwick service could not be started</source>
        <translation>Impossibile avviare il servizio tarnwick</translation>
    </message>
    <message>
        <source>The computer could not be suspended</source>
        <translation>Impossibile sospendere il computer</translation>
    </message>
    <message>
        <source>%1: there is no connection to the bus.</source>
        <translation>%1: nessuna connessione al bus.</translation>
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
        <translation>Impostazioni di Tarnwick</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>Niente</translation>
    </message>
    <message>
        <source>The system</source>
        <translation>Il sistema</translation>
    </message>
    <message>
        <source>The system and the display</source>
        <translation>Il sistema e lo schermo</translation>
    </message>
    <message>
        <source>Lid:</source>
        <translation>Coperchio:</translation>
    </message>
    <message>
        <source>Battery:</source>
        <translation>Batteria:</translation>
    </message>
    <message>
        <source>Triggers:</source>
        <translation>Attivatori:</translation>
    </message>
    <message>
        <source>Notifications:</source>
        <translation>Notifiche:</translation>
    </message>
    <message>
        <source>The settings file was refused (%1); the settings in force are shown.</source>
        <translation>Il file delle impostazioni è stato rifiutato (%1); sono mostrate le impostazioni in vigore.</translation>
    </message>
    <message>
        <source>Stay awake with the display o&amp;ff</source>
        <translation>Resta attivo con lo schermo s&amp;pento</translation>
    </message>
    <message>
        <source>Also keep awake with the &amp;lid closed</source>
        <translation>Mantieni attivo anche con il &amp;coperchio chiuso</translation>
    </message>
    <message>
        <source>Stop on low &amp;battery, below</source>
        <translation>Interrompi con &amp;batteria scarica, sotto il</translation>
    </message>
    <message>
        <source>Stop as soon as the computer r&amp;uns on battery</source>
        <translation>Interrompi appena il comp&amp;uter passa a batteria</translation>
    </message>
    <message>
        <source>A&amp;dd…</source>
        <translation>A&amp;ggiungi…</translation>
    </message>
    <message>
        <source>&amp;Edit…</source>
        <translation>Modi&amp;fica…</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Rimuovi</translation>
    </message>
    <message>
        <source>Show &amp;notifications</source>
        <translation>Mostra &amp;notifiche</translation>
    </message>
    <message>
        <source>Keep awake when any holds</source>
        <translation>Mantieni attivo quando almeno uno è vero</translation>
    </message>
    <message>
        <source>Keep awake when all hold</source>
        <translation>Mantieni attivo quando tutti sono veri</translation>
    </message>
    <message>
        <source>&amp;Keep awake:</source>
        <translation>&amp;Mantieni attivo:</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Applica</translation>
    </message>
    <message>
        <source>None: only the sessions you start keep awake</source>
        <translation>Nessuno: solo le sessioni che avvii mantengono attivo</translation>
    </message>
    <message>
        <source>Add a trigger</source>
        <translation>Aggiungi un attivatore</translation>
    </message>
    <message>
        <source>Change the trigger</source>
        <translation>Modifica l’attivatore</translation>
    </message>
</context>
<context>
    <name>tarnwick::TriggerDialog</name>
    <message>
        <source>Sun</source>
        <translation>dom</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>lun</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>mar</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>mer</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>gio</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>ven</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>sab</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Attivatore</translation>
    </message>
    <message>
        <source>A program is running</source>
        <translation>Un programma è in esecuzione</translation>
    </message>
    <message>
        <source>An external display is connected</source>
        <translation>Uno schermo esterno è collegato</translation>
    </message>
    <message>
        <source>A volume is mounted</source>
        <translation>Un volume è montato</translation>
    </message>
    <message>
        <source>The power adapter is connected</source>
        <translation>L’alimentatore è collegato</translation>
    </message>
    <message>
        <source>The battery is charged enough</source>
        <translation>La batteria è abbastanza carica</translation>
    </message>
    <message>
        <source>The time is within a window</source>
        <translation>L’ora è in una fascia oraria</translation>
    </message>
    <message>
        <source>its file name, such as vlc</source>
        <translation>il suo nome di file, per esempio vlc</translation>
    </message>
    <message>
        <source>&amp;Program:</source>
        <translation>&amp;Programma:</translation>
    </message>
    <message>
        <source>Holds while any external display is connected.</source>
        <translation>Vero finché è collegato uno schermo esterno.</translation>
    </message>
    <message>
        <source>its label, as under /media</source>
        <translation>la sua etichetta, come sotto /media</translation>
    </message>
    <message>
        <source>&amp;Volume:</source>
        <translation>&amp;Volume:</translation>
    </message>
    <message>
        <source>Holds while the computer runs on the power adapter.</source>
        <translation>Vero finché il computer funziona con l’alimentatore.</translation>
    </message>
    <message>
        <source>Charge at &amp;least:</source>
        <translation>&amp;Carica minima:</translation>
    </message>
    <message>
        <source>Also holds where no battery charge is known.</source>
        <translation>Vero anche quando la carica della batteria non è nota.</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>&amp;Dalle:</translation>
    </message>
    <message>
        <source>&amp;Until:</source>
        <translation>&amp;Alle:</translation>
    </message>
    <message>
        <source>On:</source>
        <translation>Giorni:</translation>
    </message>
    <message>
        <source>No day ticked: every day. An end before the start runs past midnight.</source>
        <translation>Nessun giorno selezionato: ogni giorno. Una fine prima dell’inizio va oltre la mezzanotte.</translation>
    </message>
    <message>
        <source>&amp;Keep awake while:</source>
        <translation>&amp;Mantieni attivo finché:</translation>
    </message>
    <message>
        <source>Name the program.</source>
        <translation>Indica il programma.</translation>
    </message>
    <message>
        <source>Name the volume.</source>
        <translation>Indica il volume.</translation>
    </message>
    <message>
        <source>The window needs an end other than its start.</source>
        <translation>La fascia oraria deve finire in un momento diverso dal suo inizio.</translation>
    </message>
    <message>
        <source>%1 is running</source>
        <translation>%1 è in esecuzione</translation>
    </message>
    <message>
        <source>%1 is in front — never holds here: this system does not tell which program is in front</source>
        <translation>%1 è in primo piano — qui non è mai vero: questo sistema non indica quale programma è in primo piano</translation>
    </message>
    <message>
        <source>an external display is connected</source>
        <translation>uno schermo esterno è collegato</translation>
    </message>
    <message>
        <source>the volume %1 is mounted</source>
        <translation>il volume %1 è montato</translation>
    </message>
    <message>
        <source>the power adapter is connected</source>
        <translation>l’alimentatore è collegato</translation>
    </message>
    <message>
        <source>the battery is charged to at least %1 %</source>
        <translation>la batteria è carica almeno al %1 %</translation>
    </message>
    <message>
        <source>it is between %1 and %2</source>
        <translation>l’ora è tra le %1 e le %2</translation>
    </message>
    <message>
        <source>it is between %1 and %2 on %3</source>
        <translation>l’ora è tra le %1 e le %2, di %3</translation>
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
        <translation>Mantieni attivo fino alle</translation>
    </message>
    <message>
        <source>Keep awake until:</source>
        <translation>Mantieni attivo fino alle:</translation>
    </message>
</context>
</TS>
