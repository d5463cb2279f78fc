<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>tarnwick::Indicator</name>
    <message>
        <source>Stop on low battery (below %1 %)</source>
        <translation>Detener con batería baja (por debajo del %1 %)</translation>
    </message>
    <message>
        <source>Start the tarnwick service</source>
        <translation>Iniciar el servicio tarnwick</translation>
    </message>
    <message>
        <source>Keep awake</source>
        <translation>Mantener activo</translation>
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
        <translation>Hasta…</translation>
    </message>
    <message>
        <source>Stop keeping awake</source>
        <translation>Dejar de mantener activo</translation>
    </message>
    <message>
        <source>Suspend now</source>
        <translation>Suspender ahora</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Configuración…</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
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
        <translation>También con la tapa cerrada — el asistente de la tapa no está instalado</translation>
    </message>
    <message>
        <source>Also with the lid closed — the lid helper does not get the lease</source>
        <translation>También con la tapa cerrada — el asistente de la tapa no recibe la autorización</translation>
    </message>
    <message>
        <source>The tarnwick service is not running.</source>
        <translation>El servicio tarnwick no se está ejecutando.</translation>
    </message>
    <message>
        <source>Also with the lid closed</source>
        <translation>También con la tapa cerrada</translation>
    </message>
</context>
<context>
    <name>tarnwick::Installer</name>
    <message>
        <source>Removed, and the lid override is cleared.</source>
        <translation>Quitado; el sistema vuelve a gestionar la tapa.</translation>
    </message>
    <message>
        <source>The tarnwick-lid package is not installed. Install it first (sudo apt install tarnwick-lid), then press Install again.</source>
        <translation>Falta el paquete tarnwick-lid: instálelo (sudo apt install tarnwick-lid) y pulse Instalar.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Quitar</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>Instalado</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>No instalado</translation>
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
        <translation>Quitando…</translation>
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
        <translation>La instalación no terminó.</translation>
    </message>
    <message>
        <source>This copy of Tarnwick Lid is damaged.</source>
        <translation>Esta copia de Tarnwick Lid está dañada.</translation>
    </message>
    <message>
        <source>Could not prepare the command.</source>
        <translation>No se pudo preparar la orden.</translation>
    </message>
    <message>
        <source>Lets Tarnwick keep this Mac awake with the lid closed.

Installing puts a small background service in place, which needs an administrator password once. The permission it grants is time-limited and is withdrawn whenever Tarnwick stops renewing it, so nothing keeps a Mac awake by accident.</source>
        <translation>Permite que Tarnwick mantenga este Mac activo con la tapa cerrada.

La instalación coloca un pequeño servicio en segundo plano, que pide una contraseña de administrador una sola vez. El permiso que concede tiene un tiempo limitado y se retira en cuanto Tarnwick deja de renovarlo, así que nada mantiene un Mac activo por accidente.</translation>
    </message>
    <message>
        <source>macOS will ask for your password.</source>
        <translation>macOS le pedirá su contraseña.</translation>
    </message>
    <message>
        <source>In Tarnwick, switch on Keep awake with the lid closed in Settings › General. Tarnwick Lid is now in Applications, to remove it later.</source>
        <translation>En Tarnwick, active «Mantener activo con la tapa cerrada» en Ajustes › General. Tarnwick Lid está ahora en Aplicaciones, para quitarlo más adelante.</translation>
    </message>
    <message>
        <source>In Tarnwick, switch on Keep awake with the lid closed in Settings › General.</source>
        <translation>En Tarnwick, active «Mantener activo con la tapa cerrada» en Ajustes › General.</translation>
    </message>
    <message>
        <source>Lets Tarnwick keep this computer awake with the lid closed.

Installing starts a small background service, which needs an administrator password once. The permission it grants is time-limited and is withdrawn whenever Tarnwick stops renewing it, so nothing keeps a computer awake by accident.</source>
        <translation>Permite que Tarnwick mantenga este equipo activo con la tapa cerrada.

La instalación inicia un pequeño servicio en segundo plano, que pide una contraseña de administrador una sola vez. El permiso que concede tiene un tiempo limitado y se retira en cuanto Tarnwick deja de renovarlo, así que nada mantiene un equipo activo por accidente.</translation>
    </message>
    <message>
        <source>The system will ask for your password.</source>
        <translation>El sistema le pedirá su contraseña.</translation>
    </message>
    <message>
        <source>In the Tarnwick indicator&apos;s menu, tick Also with the lid closed (or run tarnwick --set keepAwakeWithLidClosed=true). Open Tarnwick Lid again to remove it later.</source>
        <translation>En el menú del indicador de Tarnwick, marque «También con la tapa cerrada» (o tarnwick --set keepAwakeWithLidClosed=true). Para quitarlo, abra de nuevo Tarnwick Lid.</translation>
    </message>
    <message>
        <source>In the Tarnwick indicator&apos;s menu, tick Also with the lid closed (or run tarnwick --set keepAwakeWithLidClosed=true).</source>
        <translation>En el menú del indicador de Tarnwick, marque «También con la tapa cerrada» (o tarnwick --set keepAwakeWithLidClosed=true).</translation>
    </message>
    <message>
        <source>Could not ask for an administrator password:</source>
        <translation>No se pudo pedir una contraseña de administrador:</translation>
    </message>
    <message>
        <source>Could not get administrator rights.</source>
        <translation>No se pudieron obtener permisos de administrador.</translation>
    </message>
</context>
<context>
    <name>tarnwick::SessionActions</name>
    <message>
        <source>The tarnwick service could not be started</source>
        <translation>No se pudo iniciar el servicio tarnwick</translation>
    </message>
    <message>
        <source>The computer could not be suspended</source>
        <translation>No se pudo suspender el equipo</translation>
    </message>
    <message>
        <source>%1: there is no connection to the bus.</source>
        <translation>%1: no hay conexión con el bus.</translation>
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
        <translation>Configuración de Tarnwick</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>Nada</translation>
    </message>
    <message>
        <source>The system</source>
        <translation>El sistema</translation>
    </message>
    <message>
        <source>The system and the display</source>
        <translation>El sistema y la pantalla</translation>
    </message>
    <message>
        <source>Lid:</source>
        <translation>Tapa:</translation>
    </message>
    <message>
        <source>Battery:</source>
        <translation>Batería:</translation>
    </message>
    <message>
        <source>Triggers:</source>
        <translation>Disparadores:</translation>
    </message>
    <message>
        <source>Notifications:</source>
        <translation>Notificaciones:</translation>
    </message>
    <message>
        <source>The settings file was refused (%1); the settings in force are shown.</source>
        <translation>Se rechazó el archivo de configuración (%1); se muestra la configuración vigente.</translation>
    </message>
    <message>
        <source>Stay awake with the display o&amp;ff</source>
        <translation>Seguir activo con la pantalla a&amp;pagada</translation>
    </message>
    <message>
        <source>Also keep awake with the &amp;lid closed</source>
        <translation>Mantener activo también con la &amp;tapa cerrada</translation>
    </message>
    <message>
        <source>Stop on low &amp;battery, below</source>
        <translation>Detener con &amp;batería baja, por debajo del</translation>
    </message>
    <message>
        <source>Stop as soon as the computer r&amp;uns on battery</source>
        <translation>Detener en cuanto el equipo f&amp;uncione con batería</translation>
    </message>
    <message>
        <source>A&amp;dd…</source>
        <translation>Aña&amp;dir…</translation>
    </message>
    <message>
        <source>&amp;Edit…</source>
        <translation>&amp;Editar…</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Quitar</translation>
    </message>
    <message>
        <source>Show &amp;notifications</source>
        <translation>Mostrar &amp;notificaciones</translation>
    </message>
    <message>
        <source>Keep awake when any holds</source>
        <translation>Mantener activo cuando se cumpla alguno</translation>
    </message>
    <message>
        <source>Keep awake when all hold</source>
        <translation>Mantener activo cuando se cumplan todos</translation>
    </message>
    <message>
        <source>&amp;Keep awake:</source>
        <translation>&amp;Mantener activo:</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Aplicar</translation>
    </message>
    <message>
        <source>None: only the sessions you start keep awake</source>
        <translation>Ninguno: solo las sesiones que usted inicia mantienen activo</translation>
    </message>
    <message>
        <source>Add a trigger</source>
        <translation>Añadir un disparador</translation>
    </message>
    <message>
        <source>Change the trigger</source>
        <translation>Cambiar el disparador</translation>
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
        <translation>mié</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>jue</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>vie</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>sáb</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Disparador</translation>
    </message>
    <message>
        <source>A program is running</source>
        <translation>Un programa está en ejecución</translation>
    </message>
    <message>
        <source>An external display is connected</source>
        <translation>Hay una pantalla externa conectada</translation>
    </message>
    <message>
        <source>A volume is mounted</source>
        <translation>Hay un volumen montado</translation>
    </message>
    <message>
        <source>The power adapter is connected</source>
        <translation>El adaptador de corriente está conectado</translation>
    </message>
    <message>
        <source>The battery is charged enough</source>
        <translation>La batería tiene carga suficiente</translation>
    </message>
    <message>
        <source>The time is within a window</source>
        <translation>La hora está dentro de un intervalo</translation>
    </message>
    <message>
        <source>its file name, such as vlc</source>
        <translation>su nombre de archivo, como vlc</translation>
    </message>
    <message>
        <source>&amp;Program:</source>
        <translation>&amp;Programa:</translation>
    </message>
    <message>
        <source>Holds while any external display is connected.</source>
        <translation>Se cumple mientras haya una pantalla externa conectada.</translation>
    </message>
    <message>
        <source>its label, as under /media</source>
        <translation>su etiqueta, como en /media</translation>
    </message>
    <message>
        <source>&amp;Volume:</source>
        <translation>&amp;Volumen:</translation>
    </message>
    <message>
        <source>Holds while the computer runs on the power adapter.</source>
        <translation>Se cumple mientras el equipo funcione con el adaptador de corriente.</translation>
    </message>
    <message>
        <source>Charge at &amp;least:</source>
        <translation>&amp;Carga mínima:</translation>
    </message>
    <message>
        <source>Also holds where no battery charge is known.</source>
        <translation>También se cumple si no se conoce la carga de la batería.</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>&amp;Desde:</translation>
    </message>
    <message>
        <source>&amp;Until:</source>
        <translation>&amp;Hasta:</translation>
    </message>
    <message>
        <source>On:</source>
        <translation>Días:</translation>
    </message>
    <message>
        <source>No day ticked: every day. An end before the start runs past midnight.</source>
        <translation>Ningún día marcado: todos los días. Un final anterior al inicio pasa de la medianoche.</translation>
    </message>
    <message>
        <source>&amp;Keep awake while:</source>
        <translation>&amp;Mantener activo mientras:</translation>
    </message>
    <message>
        <source>Name the program.</source>
        <translation>Indique el programa.</translation>
    </message>
    <message>
        <source>Name the volume.</source>
        <translation>Indique el volumen.</translation>
    </message>
    <message>
        <source>The window needs an end other than its start.</source>
        <translation>El intervalo necesita un final distinto de su inicio.</translation>
    </message>
    <message>
        <source>%1 is running</source>
        <translation>%1 está en ejecución</translation>
    </message>
    <message>
        <source>%1 is in front — never holds here: this system does not tell which program is in front</source>
        <translation>%1 está en primer plano — nunca se cumple aquí: este sistema no indica qué programa está en primer plano</translation>
    </message>
    <message>
        <source>an external display is connected</source>
        <translation>hay una pantalla externa conectada</translation>
    </message>
    <message>
        <source>the volume %1 is mounted</source>
        <translation>el volumen %1 está montado</translation>
    </message>
    <message>
        <source>the power adapter is connected</source>
        <translation>el adaptador de corriente está conectado</translation>
    </message>
    <message>
        <source>the battery is charged to at least %1 %</source>
        <translation>la batería está cargada al menos al %1 %</translation>
    </message>
    <message>
        <source>it is between %1 and %2</source>
        <translation>la hora está entre las %1 y las %2</translation>
    </message>
    <message>
        <source>it is between %1 and %2 on %3</source>
        <translation>la hora está entre las %1 y las %2, los %3</translation>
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
        <translation>Mantener activo hasta</translation>
    </message>
    <message>
        <source>Keep awake until:</source>
        <translation>Mantener activo hasta:</translation>
    </message>
</context>
</TS>
