<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>tarnwick::Indicator</name>
    <message>
        <source>Stop on low battery (below %1 %)</source>
        <translation>Arrêter si la batterie est faible (sous %1&#xa0;%)</translation>
    </message>
    <message>
        <source>Start the tarnwick service</source>
        <translation>Démarrer le service tarnwick</translation>
    </message>
    <message>
        <source>Keep awake</source>
        <translation>Maintenir éveillé</translation>
    </message>
    <message>
        <source>15 minutes</source>
        <translation>15 minutes</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 heure</translation>
    </message>
    <message>
        <source>2 hours</source>
        <translation>2 heures</translation>
    </message>
    <message>
        <source>5 hours</source>
        <translation>5 heures</translation>
    </message>
    <message>
        <source>Indefinitely</source>
        <translation>Indéfiniment</translation>
    </message>
    <message>
        <source>Until…</source>
        <translation>Jusqu’à…</translation>
    </message>
    <message>
        <source>Stop keeping awake</source>
        <translation>Ne plus maintenir éveillé</translation>
    </message>
    <message>
        <source>Suspend now</source>
        <translation>Mettre en veille maintenant</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Paramètres…</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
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
        <translation>Même capot fermé — l’assistant du capot n’est pas installé</translation>
    </message>
    <message>
        <source>Also with the lid closed — the lid helper does not get the lease</source>
        <translation>Même capot fermé — l’assistant du capot ne reçoit pas l’autorisation</translation>
    </message>
    <message>
        <source>The tarnwick service is not running.</source>
        <translation>Le service tarnwick n’est pas lancé.</translation>
    </message>
    <message>
        <source>Also with the lid closed</source>
        <translation>Même capot fermé</translation>
    </message>
</context>
<context>
    <name>tarnwick::Installer</name>
    <message>
        <source>Removed, and the lid override is cleared.</source>
        <translation>Supprimé&#xa0;; la gestion du capot revient au système.</translation>
    </message>
    <message>
        <source>The tarnwick-lid package is not installed. Install it first (sudo apt install tarnwick-lid), then press Install again.</source>
        <translation>Le paquet tarnwick-lid n’est pas installé. Installez-le d’abord (sudo apt install tarnwick-lid), puis cliquez à nouveau sur Installer.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>Installé</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>Non installé</translation>
    </message>
    <message>
        <source>Reinstall</source>
        <translation>Réinstaller</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installer</translation>
    </message>
    <message>
        <source>Removing…</source>
        <translation>Suppression…</translation>
    </message>
    <message>
        <source>Installing…</source>
        <translation>Installation…</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Annulé.</translation>
    </message>
    <message>
        <source>The install did not finish.</source>
        <translation>L’installation n’a pas abouti.</translation>
    </message>
    <message>
        <source>This copy of Tarnwick Lid is damaged.</source>
        <translation>Cette copie de Tarnwick Lid est endommagée.</translation>
    </message>
    <message>
        <source>Could not prepare the command.</source>
        <translation>Impossible de préparer la commande.</translation>
    </message>
    <message>
        <source>Lets Tarnwick keep this Mac awake with the lid closed.

Installing puts a small background service in place, which needs an administrator password once. The permission it grants is time-limited and is withdrawn whenever Tarnwick stops renewing it, so nothing keeps a Mac awake by accident.</source>
        <translation>Permet à Tarnwick de maintenir ce Mac éveillé capot fermé.

L’installation met en place un petit service d’arrière-plan, qui demande une seule fois un mot de passe d’administrateur. L’autorisation qu’il accorde est limitée dans le temps et retirée dès que Tarnwick cesse de la renouveler&#xa0;: rien ne maintient donc un Mac éveillé par accident.</translation>
    </message>
    <message>
        <source>macOS will ask for your password.</source>
        <translation>macOS vous demandera votre mot de passe.</translation>
    </message>
    <message>
        <source>In Tarnwick, switch on Keep awake with the lid closed in Settings › General. Tarnwick Lid is now in Applications, to remove it later.</source>
        <translation>Dans Tarnwick, activez «&#xa0;Maintenir éveillé capot fermé&#xa0;» dans Réglages › Général. Tarnwick Lid se trouve maintenant dans Applications, pour le supprimer plus tard.</translation>
    </message>
    <message>
        <source>In Tarnwick, switch on Keep awake with the lid closed in Settings › General.</source>
        <translation>Dans Tarnwick, activez «&#xa0;Maintenir éveillé capot fermé&#xa0;» dans Réglages › Général.</translation>
    </message>
    <message>
        <source>Lets Tarnwick keep this computer awake with the lid closed.

Installing starts a small background service, which needs an administrator password once. The permission it grants is time-limited and is withdrawn whenever Tarnwick stops renewing it, so nothing keeps a computer awake by accident.</source>
        <translation>Permet à Tarnwick de maintenir cet ordinateur éveillé capot fermé.

L’installation démarre un petit service d’arrière-plan, qui demande une seule fois un mot de passe d’administrateur. L’autorisation qu’il accorde est limitée dans le temps et retirée dès que Tarnwick cesse de la renouveler&#xa0;: rien ne maintient donc un ordinateur éveillé par accident.</translation>
    </message>
    <message>
        <source>The system will ask for your password.</source>
        <translation>Le système vous demandera votre mot de passe.</translation>
    </message>
    <message>
        <source>In the Tarnwick indicator&apos;s menu, tick Also with the lid closed (or run tarnwick --set keepAwakeWithLidClosed=true). Open Tarnwick Lid again to remove it later.</source>
        <translation>Dans le menu de l’indicateur Tarnwick, cochez «&#xa0;Même capot fermé&#xa0;» (ou tarnwick --set keepAwakeWithLidClosed=true). Rouvrez Tarnwick Lid pour le supprimer.</translation>
    </message>
    <message>
        <source>In the Tarnwick indicator&apos;s menu, tick Also with the lid closed (or run tarnwick --set keepAwakeWithLidClosed=true).</source>
        <translation>Dans le menu de l’indicateur Tarnwick, cochez «&#xa0;Même capot fermé&#xa0;» (ou tarnwick --set keepAwakeWithLidClosed=true).</translation>
    </message>
    <message>
        <source>Could not ask for an administrator password:</source>
        <translation>Impossible de demander un mot de passe d’administrateur&#xa0;:</translation>
    </message>
    <message>
        <source>Could not get administrator rights.</source>
        <translation>Impossible d’obtenir les droits d’administrateur.</translation>
    </message>
</context>
<context>
    <name>tarnwick::SessionActions</name>
    <message>
        <source>The tarnwick service could not be started</source>
        <translation>Le service tarnwick n’a pas pu être démarré</translation>
    </message>
    <message>
        <source>The computer could not be suspended</source>
        <translation>L’ordinateur n’a pas pu être mis en veille</translation>
    </message>
    <message>
        <source>%1: there is no connection to the bus.</source>
        <translation>%1&#xa0;: aucune connexion au bus.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1&#xa0;: %2</translation>
    </message>
</context>
<context>
    <name>tarnwick::SettingsWindow</name>
    <message>
        <source>Tarnwick Settings</source>
        <translation>Paramètres de Tarnwick</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>Rien</translation>
    </message>
    <message>
        <source>The system</source>
        <translation>Le système</translation>
    </message>
    <message>
        <source>The system and the display</source>
        <translation>Le système et l’écran</translation>
    </message>
    <message>
        <source>Lid:</source>
        <translation>Capot&#xa0;:</translation>
    </message>
    <message>
        <source>Battery:</source>
        <translation>Batterie&#xa0;:</translation>
    </message>
    <message>
        <source>Triggers:</source>
        <translation>Déclencheurs&#xa0;:</translation>
    </message>
    <message>
        <source>Notifications:</source>
        <translation>Notifications&#xa0;:</translation>
    </message>
    <message>
        <source>The settings file was refused (%1); the settings in force are shown.</source>
        <translation>Le fichier de paramètres a été refusé (%1)&#xa0;; les paramètres en vigueur sont affichés.</translation>
    </message>
    <message>
        <source>Stay awake with the display o&amp;ff</source>
        <translation>Rester éveillé écran é&amp;teint</translation>
    </message>
    <message>
        <source>Also keep awake with the &amp;lid closed</source>
        <translation>Maintenir éveillé même &amp;capot fermé</translation>
    </message>
    <message>
        <source>Stop on low &amp;battery, below</source>
        <translation>Arrêter si la &amp;batterie est faible, sous</translation>
    </message>
    <message>
        <source>Stop as soon as the computer r&amp;uns on battery</source>
        <translation>Arrêter dès que l’ordinateur passe s&amp;ur batterie</translation>
    </message>
    <message>
        <source>A&amp;dd…</source>
        <translation>A&amp;jouter…</translation>
    </message>
    <message>
        <source>&amp;Edit…</source>
        <translation>Mo&amp;difier…</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Supprimer</translation>
    </message>
    <message>
        <source>Show &amp;notifications</source>
        <translation>Afficher les &amp;notifications</translation>
    </message>
    <message>
        <source>Keep awake when any holds</source>
        <translation>Maintenir éveillé quand l’un d’eux est vrai</translation>
    </message>
    <message>
        <source>Keep awake when all hold</source>
        <translation>Maintenir éveillé quand tous sont vrais</translation>
    </message>
    <message>
        <source>&amp;Keep awake:</source>
        <translation>&amp;Maintenir éveillé&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Appliquer</translation>
    </message>
    <message>
        <source>None: only the sessions you start keep awake</source>
        <translation>Aucun&#xa0;: seules les sessions que vous démarrez maintiennent éveillé</translation>
    </message>
    <message>
        <source>Add a trigger</source>
        <translation>Ajouter un déclencheur</translation>
    </message>
    <message>
        <source>Change the trigger</source>
        <translation>Modifier le déclencheur</translation>
    </message>
</context>
<context>
    <name>tarnwick::TriggerDialog</name>
    <message>
        <source>Sun</source>
        <translation>dim.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>lun.</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>mar.</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>mer.</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>jeu.</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>ven.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>sam.</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Déclencheur</translation>
    </message>
    <message>
        <source>A program is running</source>
        <translation>Un programme est en cours d’exécution</translation>
    </message>
    <message>
        <source>An external display is connected</source>
        <translation>Un écran externe est connecté</translation>
    </message>
    <message>
        <source>A volume is mounted</source>
        <translation>Un volume est monté</translation>
    </message>
    <message>
        <source>The power adapter is connected</source>
        <translation>L’adaptateur secteur est branché</translation>
    </message>
    <message>
        <source>The battery is charged enough</source>
        <translation>La batterie est suffisamment chargée</translation>
    </message>
    <message>
        <source>The time is within a window</source>
        <translation>L’heure est dans une plage horaire</translation>
    </message>
    <message>
        <source>its file name, such as vlc</source>
        <translation>son nom de fichier, par exemple vlc</translation>
    </message>
    <message>
        <source>&amp;Program:</source>
        <translation>&amp;Programme&#xa0;:</translation>
    </message>
    <message>
        <source>Holds while any external display is connected.</source>
        <translation>Vrai tant qu’un écran externe est connecté.</translation>
    </message>
    <message>
        <source>its label, as under /media</source>
        <translation>son nom, comme sous /media</translation>
    </message>
    <message>
        <source>&amp;Volume:</source>
        <translation>&amp;Volume&#xa0;:</translation>
    </message>
    <message>
        <source>Holds while the computer runs on the power adapter.</source>
        <translation>Vrai tant que l’ordinateur fonctionne sur secteur.</translation>
    </message>
    <message>
        <source>Charge at &amp;least:</source>
        <translation>C&amp;harge minimale&#xa0;:</translation>
    </message>
    <message>
        <source>Also holds where no battery charge is known.</source>
        <translation>Vrai aussi quand la charge de la batterie est inconnue.</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>&amp;De&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;Until:</source>
        <translation>&amp;Jusqu’à&#xa0;:</translation>
    </message>
    <message>
        <source>On:</source>
        <translation>Jours&#xa0;:</translation>
    </message>
    <message>
        <source>No day ticked: every day. An end before the start runs past midnight.</source>
        <translation>Aucun jour coché&#xa0;: tous les jours. Une fin avant le début passe minuit.</translation>
    </message>
    <message>
        <source>&amp;Keep awake while:</source>
        <translation>&amp;Maintenir éveillé tant que&#xa0;:</translation>
    </message>
    <message>
        <source>Name the program.</source>
        <translation>Indiquez le programme.</translation>
    </message>
    <message>
        <source>Name the volume.</source>
        <translation>Indiquez le volume.</translation>
    </message>
    <message>
        <source>The window needs an end other than its start.</source>
        <translation>La plage horaire doit finir à une autre heure que son début.</translation>
    </message>
    <message>
        <source>%1 is running</source>
        <translation>%1 est en cours d’exécution</translation>
    </message>
    <message>
        <source>%1 is in front — never holds here: this system does not tell which program is in front</source>
        <translation>%1 est au premier plan — jamais vrai ici&#xa0;: ce système n’indique pas quel programme est au premier plan</translation>
    </message>
    <message>
        <source>an external display is connected</source>
        <translation>un écran externe est connecté</translation>
    </message>
    <message>
        <source>the volume %1 is mounted</source>
        <translation>le volume %1 est monté</translation>
    </message>
    <message>
        <source>the power adapter is connected</source>
        <translation>l’adaptateur secteur est branché</translation>
    </message>
    <message>
        <source>the battery is charged to at least %1 %</source>
        <translation>la batterie est chargée à au moins %1&#xa0;%</translation>
    </message>
    <message>
        <source>it is between %1 and %2</source>
        <translation>il est entre %1 et %2</translation>
    </message>
    <message>
        <source>it is between %1 and %2 on %3</source>
        <translation>il est entre %1 et %2 le %3</translation>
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
        <translation>Maintenir éveillé jusqu’à</translation>
    </message>
    <message>
        <source>Keep awake until:</source>
        <translation>Maintenir éveillé jusqu’à&#xa0;:</translation>
    </message>
</context>
</TS>
