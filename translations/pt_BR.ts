<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en">
<context>
    <name>tarnwick::Indicator</name>
    <message>
        <source>Stop on low battery (below %1 %)</source>
        <translation>Parar com bateria fraca (abaixo de %1 %)</translation>
    </message>
    <message>
        <source>Start the tarnwick service</source>
        <translation>Iniciar o serviço tarnwick</translation>
    </message>
    <message>
        <source>Keep awake</source>
        <translation>Manter ativo</translation>
    </message>
    <message>
        <source>15 minutes</source>
        <translation>15 minutos</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 hora</translation>
    </message>
    <message>
        <source>2 hours</source>
        <translation>2 horas</translation>
    </message>
    <message>
        <source>5 hours</source>
        <translation>5 horas</translation>
    </message>
    <message>
        <source>Indefinitely</source>
        <translation>Indefinidamente</translation>
    </message>
    <message>
        <source>Until…</source>
        <translation>Até…</translation>
    </message>
    <message>
        <source>Stop keeping awake</source>
        <translation>Parar de manter ativo</translation>
    </message>
    <message>
        <source>Suspend now</source>
        <translation>Suspender agora</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Configurações…</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Sair</translation>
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
        <translation>Também com a tampa fechada — o auxiliar da tampa não está instalado</translation>
    </message>
    <message>
        <source>Also with the lid closed — the lid helper does not get the lease</source>
        <translation>Também com a tampa fechada — o auxiliar da tampa não recebe a autorização</translation>
    </message>
    <message>
        <source>The tarnwick service is not running.</source>
        <translation>O serviço tarnwick não está em execução.</translation>
    </message>
    <message>
        <source>Also with the lid closed</source>
        <translation>Também com a tampa fechada</translation>
    </message>
</context>
<context>
    <name>tarnwick::Installer</name>
    <message>
        <source>Removed, and the lid override is cleared.</source>
        <translation>Removido; a tampa volta a ser gerenciada pelo sistema.</translation>
    </message>
    <message>
        <source>The tarnwick-lid package is not installed. Install it first (sudo apt install tarnwick-lid), then press Install again.</source>
        <translation>Falta o pacote tarnwick-lid: instale-o (sudo apt install tarnwick-lid) e clique em Instalar.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remover</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>Instalado</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>Não instalado</translation>
    </message>
    <message>
        <source>Reinstall</source>
        <translation>Reinstalar</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Instalar</translation>
    </message>
    <message>
        <source>Removing…</source>
        <translation>Removendo…</translation>
    </message>
    <message>
        <source>Installing…</source>
        <translation>Instalando…</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Cancelado.</translation>
    </message>
    <message>
        <source>The install did not finish.</source>
        <translation>A instalação não foi concluída.</translation>
    </message>
    <message>
        <source>This copy of Tarnwick Lid is damaged.</source>
        <translation>Esta cópia do Tarnwick Lid está danificada.</translation>
    </message>
    <message>
        <source>Could not prepare the command.</source>
        <translation>Não foi possível preparar o comando.</translation>
    </message>
    <message>
        <source>Lets Tarnwick keep this Mac awake with the lid closed.

Installing puts a small background service in place, which needs an administrator password once. The permission it grants is time-limited and is withdrawn whenever Tarnwick stops renewing it, so nothing keeps a Mac awake by accident.</source>
        <translation>Permite que o Tarnwick mantenha este Mac ativo com a tampa fechada.

A instalação coloca um pequeno serviço em segundo plano, que pede uma senha de administrador uma única vez. A permissão que ele concede tem tempo limitado e é retirada assim que o Tarnwick deixa de renová-la, então nada mantém um Mac ativo por acidente.</translation>
    </message>
    <message>
        <source>macOS will ask for your password.</source>
        <translation>O macOS pedirá sua senha.</translation>
    </message>
    <message>
        <source>In Tarnwick, switch on Keep awake with the lid closed in Settings › General. Tarnwick Lid is now in Applications, to remove it later.</source>
        <translation>No Tarnwick, ative “Manter ativo com a tampa fechada” em Ajustes › Geral. O Tarnwick Lid agora está em Aplicativos, para removê-lo depois.</translation>
    </message>
    <message>
        <source>In Tarnwick, switch on Keep awake with the lid closed in Settings › General.</source>
        <translation>No Tarnwick, ative “Manter ativo com a tampa fechada” em Ajustes › Geral.</translation>
    </message>
    <message>
        <source>Lets Tarnwick keep this computer awake with the lid closed.

Installing starts a small background service, which needs an administrator password once. The permission it grants is time-limited and is withdrawn whenever Tarnwick stops renewing it, so nothing keeps a computer awake by accident.</source>
        <translation>Permite que o Tarnwick mantenha este computador ativo com a tampa fechada.

A instalação inicia um pequeno serviço em segundo plano, que pede uma senha de administrador uma única vez. A permissão que ele concede tem tempo limitado e é retirada assim que o Tarnwick deixa de renová-la, então nada mantém um computador ativo por acidente.</translation>
    </message>
    <message>
        <source>The system will ask for your password.</source>
        <translation>O sistema pedirá sua senha.</translation>
    </message>
    <message>
        <source>In the Tarnwick indicator&apos;s menu, tick Also with the lid closed (or run tarnwick --set keepAwakeWithLidClosed=true). Open Tarnwick Lid again to remove it later.</source>
        <translation>Marque “Também com a tampa fechada” no menu do indicador (ou tarnwick --set keepAwakeWithLidClosed=true). Para removê-lo, abra o Tarnwick Lid de novo.</translation>
    </message>
    <message>
        <source>In the Tarnwick indicator&apos;s menu, tick Also with the lid closed (or run tarnwick --set keepAwakeWithLidClosed=true).</source>
        <translation>Marque “Também com a tampa fechada” no menu do indicador (ou tarnwick --set keepAwakeWithLidClosed=true).</translation>
    </message>
    <message>
        <source>Could not ask for an administrator password:</source>
        <translation>Não foi possível pedir uma senha de administrador:</translation>
    </message>
    <message>
        <source>Could not get administrator rights.</source>
        <translation>Não foi possível obter privilégios de administrador.</translation>
    </message>
</context>
<context>
    <name>tarnwick::SessionActions</name>
    <message>
        <source>The tarnwick service could not be started</source>
        <translation>Não foi possível iniciar o serviço tarnwick</translation>
    </message>
    <message>
        <source>The computer could not be suspended</source>
        <translation>Não foi possível suspender o computador</translation>
    </message>
    <message>
        <source>%1: there is no connection to the bus.</source>
        <translation>%1: não há conexão com o barramento.</translation>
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
        <translation>Configurações do Tarnwick</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>Nada</translation>
    </message>
    <message>
        <source>The system</source>
        <translation>O sistema</translation>
    </message>
    <message>
        <source>The system and the display</source>
        <translation>O sistema e a tela</translation>
    </message>
    <message>
        <source>Lid:</source>
        <translation>Tampa:</translation>
    </message>
    <message>
        <source>Battery:</source>
        <translation>Bateria:</translation>
    </message>
    <message>
        <source>Triggers:</source>
        <translation>Gatilhos:</translation>
    </message>
    <message>
        <source>Notifications:</source>
        <translation>Notificações:</translation>
    </message>
    <message>
        <source>The settings file was refused (%1); the settings in force are shown.</source>
        <translation>O arquivo de configurações foi recusado (%1); as configurações em vigor são mostradas.</translation>
    </message>
    <message>
        <source>Stay awake with the display o&amp;ff</source>
        <translation>Permanecer ativo com a tela &amp;desligada</translation>
    </message>
    <message>
        <source>Also keep awake with the &amp;lid closed</source>
        <translation>Manter ativo também com a &amp;tampa fechada</translation>
    </message>
    <message>
        <source>Stop on low &amp;battery, below</source>
        <translation>Parar com &amp;bateria fraca, abaixo de</translation>
    </message>
    <message>
        <source>Stop as soon as the computer r&amp;uns on battery</source>
        <translation>Parar assim que o computador passar a &amp;usar a bateria</translation>
    </message>
    <message>
        <source>A&amp;dd…</source>
        <translation>Ad&amp;icionar…</translation>
    </message>
    <message>
        <source>&amp;Edit…</source>
        <translation>&amp;Editar…</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Remover</translation>
    </message>
    <message>
        <source>Show &amp;notifications</source>
        <translation>Mostrar &amp;notificações</translation>
    </message>
    <message>
        <source>Keep awake when any holds</source>
        <translation>Manter ativo quando algum for verdadeiro</translation>
    </message>
    <message>
        <source>Keep awake when all hold</source>
        <translation>Manter ativo quando todos forem verdadeiros</translation>
    </message>
    <message>
        <source>&amp;Keep awake:</source>
        <translation>&amp;Manter ativo:</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Aplicar</translation>
    </message>
    <message>
        <source>None: only the sessions you start keep awake</source>
        <translation>Nenhum: só as sessões que você iniciar mantêm ativo</translation>
    </message>
    <message>
        <source>Add a trigger</source>
        <translation>Adicionar um gatilho</translation>
    </message>
    <message>
        <source>Change the trigger</source>
        <translation>Alterar o gatilho</translation>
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
        <translation>seg</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>ter</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>qua</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>qui</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>sex</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>sáb</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Gatilho</translation>
    </message>
    <message>
        <source>A program is running</source>
        <translation>Um programa está em execução</translation>
    </message>
    <message>
        <source>An external display is connected</source>
        <translation>Uma tela externa está conectada</translation>
    </message>
    <message>
        <source>A volume is mounted</source>
        <translation>Um volume está montado</translation>
    </message>
    <message>
        <source>The power adapter is connected</source>
        <translation>O adaptador de energia está conectado</translation>
    </message>
    <message>
        <source>The battery is charged enough</source>
        <translation>A bateria está carregada o suficiente</translation>
    </message>
    <message>
        <source>The time is within a window</source>
        <translation>O horário está dentro de um intervalo</translation>
    </message>
    <message>
        <source>its file name, such as vlc</source>
        <translation>seu nome de arquivo, como vlc</translation>
    </message>
    <message>
        <source>&amp;Program:</source>
        <translation>&amp;Programa:</translation>
    </message>
    <message>
        <source>Holds while any external display is connected.</source>
        <translation>Verdadeiro enquanto houver uma tela externa conectada.</translation>
    </message>
    <message>
        <source>its label, as under /media</source>
        <translation>seu rótulo, como em /media</translation>
    </message>
    <message>
        <source>&amp;Volume:</source>
        <translation>&amp;Volume:</translation>
    </message>
    <message>
        <source>Holds while the computer runs on the power adapter.</source>
        <translation>Verdadeiro enquanto o computador estiver ligado ao adaptador de energia.</translation>
    </message>
    <message>
        <source>Charge at &amp;least:</source>
        <translation>&amp;Carga mínima:</translation>
    </message>
    <message>
        <source>Also holds where no battery charge is known.</source>
        <translation>Também é verdadeiro quando a carga da bateria é desconhecida.</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>&amp;De:</translation>
    </message>
    <message>
        <source>&amp;Until:</source>
        <translation>A&amp;té:</translation>
    </message>
    <message>
        <source>On:</source>
        <translation>Dias:</translation>
    </message>
    <message>
        <source>No day ticked: every day. An end before the start runs past midnight.</source>
        <translation>Nenhum dia marcado: todos os dias. Um fim antes do início passa da meia-noite.</translation>
    </message>
    <message>
        <source>&amp;Keep awake while:</source>
        <translation>&amp;Manter ativo enquanto:</translation>
    </message>
    <message>
        <source>Name the program.</source>
        <translation>Informe o programa.</translation>
    </message>
    <message>
        <source>Name the volume.</source>
        <translation>Informe o volume.</translation>
    </message>
    <message>
        <source>The window needs an end other than its start.</source>
        <translation>O intervalo precisa de um fim diferente do início.</translation>
    </message>
    <message>
        <source>%1 is running</source>
        <translation>%1 está em execução</translation>
    </message>
    <message>
        <source>%1 is in front — never holds here: this system does not tell which program is in front</source>
        <translation>%1 está em primeiro plano — nunca é verdadeiro aqui: este sistema não informa qual programa está em primeiro plano</translation>
    </message>
    <message>
        <source>an external display is connected</source>
        <translation>uma tela externa está conectada</translation>
    </message>
    <message>
        <source>the volume %1 is mounted</source>
        <translation>o volume %1 está montado</translation>
    </message>
    <message>
        <source>the power adapter is connected</source>
        <translation>o adaptador de energia está conectado</translation>
    </message>
    <message>
        <source>the battery is charged to at least %1 %</source>
        <translation>a bateria está carregada com pelo menos %1 %</translation>
    </message>
    <message>
        <source>it is between %1 and %2</source>
        <translation>o horário está entre %1 e %2</translation>
    </message>
    <message>
        <source>it is between %1 and %2 on %3</source>
        <translation>o horário está entre %1 e %2, às %3</translation>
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
        <translation>Manter ativo até</translation>
    </message>
    <message>
        <source>Keep awake until:</source>
        <translation>Manter ativo até:</translation>
    </message>
</context>
</TS>
