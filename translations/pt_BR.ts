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
        <translation>Falta o pacote tarnwick-lid. Instale-o (sudo apt install tarnwick-lid) e clique em Instalar outra vez.</translation>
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
        <source>Stay awake with the display off</source>
        <translation>Permanecer ativo com a tela desligada</translation>
    </message>
    <message>
        <source>Also keep awake with the lid closed</source>
        <translation>Manter ativo também com a tampa fechada</translation>
    </message>
    <message>
        <source>Stop on low battery, below</source>
        <translation>Parar com bateria fraca, abaixo de</translation>
    </message>
    <message>
        <source>Stop as soon as the computer runs on battery</source>
        <translation>Parar assim que o computador passar a usar a bateria</translation>
    </message>
    <message>
        <source>Show notifications</source>
        <translation>Mostrar notificações</translation>
    </message>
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
        <source>Keep awake:</source>
        <translation>Manter ativo:</translation>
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
        <source>None</source>
        <translation>Nenhum</translation>
    </message>
    <message>
        <source>Keep awake when any holds:</source>
        <translation>Manter ativo quando algum for verdadeiro:</translation>
    </message>
    <message>
        <source>Keep awake when all hold:</source>
        <translation>Manter ativo quando todos forem verdadeiros:</translation>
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
