<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About Pixmoth Mirror</source>
        <translation>Über Pixmoth Mirror</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Free software under the %1 licence</source>
        <translation>Freie Software unter der %1-Lizenz</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>DeviceSection</name>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>Screen</source>
        <translation>Bildschirm</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Bildrate</translation>
    </message>
    <message>
        <source>Nothing connected yet.</source>
        <translation>Noch nichts angeschlossen.</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Ton</translation>
    </message>
</context>
<context>
    <name>EmptyStage</name>
    <message>
        <source>Connect your phone or tablet</source>
        <translation>Schließen Sie Ihr Telefon oder Tablet an</translation>
    </message>
    <message>
        <source>Its screen shows up here, ready to record at full quality.</source>
        <translation>Sein Bildschirm erscheint hier, bereit zur Aufnahme in voller Qualität.</translation>
    </message>
    <message>
        <source>Plug it into this computer with a cable</source>
        <translation>Verbinden Sie es per Kabel mit diesem Computer</translation>
    </message>
    <message>
        <source>Unlock it and allow USB debugging</source>
        <translation>Entsperren Sie es und erlauben Sie USB-Debugging</translation>
    </message>
    <message>
        <source>Press Record here, or in Pixmoth Studio</source>
        <translation>Drücken Sie hier oder in Pixmoth Studio auf Aufnehmen</translation>
    </message>
</context>
<context>
    <name>FolderFooter</name>
    <message>
        <source>Show in Folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message>
        <source>Save folder</source>
        <translation>Speicherordner</translation>
    </message>
    <message>
        <source>Choose Folder…</source>
        <translation>Ordner wählen …</translation>
    </message>
    <message>
        <source>Choose where Pixmoth Mirror saves recordings</source>
        <translation>Wählen Sie, wo Pixmoth Mirror Aufnahmen speichert</translation>
    </message>
    <message>
        <source>Use Folder</source>
        <translation>Ordner verwenden</translation>
    </message>
</context>
<context>
    <name>RecordingRow</name>
    <message>
        <source>Show in Folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>In den Papierkorb verschieben</translation>
    </message>
</context>
<context>
    <name>RecordingsSection</name>
    <message>
        <source>Recordings</source>
        <translation>Aufnahmen</translation>
    </message>
    <message>
        <source>Your recordings will appear here.</source>
        <translation>Ihre Aufnahmen erscheinen hier.</translation>
    </message>
</context>
<context>
    <name>SavedNotification</name>
    <message>
        <source>Recording saved</source>
        <translation>Aufnahme gespeichert</translation>
    </message>
</context>
<context>
    <name>SavedToast</name>
    <message>
        <source>Show in Folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
</context>
<context>
    <name>ShortcutsDialog</name>
    <message>
        <source>Ctrl+R</source>
        <translation>Strg+R</translation>
    </message>
    <message>
        <source>Start or stop recording</source>
        <translation>Aufnahme starten oder beenden</translation>
    </message>
    <message>
        <source>Ctrl+Shift+O</source>
        <translation>Strg+Umschalt+O</translation>
    </message>
    <message>
        <source>Show the recordings in the file manager</source>
        <translation>Die Aufnahmen in der Dateiverwaltung zeigen</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Strg+Q</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>F10 or Alt</source>
        <translation>F10 oder Alt</translation>
    </message>
    <message>
        <source>Open or close the menu bar</source>
        <translation>Die Menüleiste öffnen oder schließen</translation>
    </message>
    <message>
        <source>Alt+F, Alt+R, Alt+H</source>
        <translation>Alt+F, Alt+R, Alt+H</translation>
    </message>
    <message>
        <source>Open the File, Recording or Help menu</source>
        <translation>Das Menü Datei, Aufnahme oder Hilfe öffnen</translation>
    </message>
    <message>
        <source>Tab, Shift+Tab</source>
        <translation>Tab, Umschalt+Tab</translation>
    </message>
    <message>
        <source>Move to the next or previous control</source>
        <translation>Zum nächsten oder vorigen Bedienelement gehen</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Leertaste</translation>
    </message>
    <message>
        <source>Press the button that has the focus</source>
        <translation>Den Knopf mit dem Fokus drücken</translation>
    </message>
    <message>
        <source>Up, Down, Home, End</source>
        <translation>Auf, Ab, Pos1, Ende</translation>
    </message>
    <message>
        <source>Move between recordings</source>
        <translation>Zwischen den Aufnahmen wechseln</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Eingabe</translation>
    </message>
    <message>
        <source>Open the recording</source>
        <translation>Die Aufnahme öffnen</translation>
    </message>
    <message>
        <source>Shift+F10 or Menu</source>
        <translation>Umschalt+F10 oder Menütaste</translation>
    </message>
    <message>
        <source>Show the recording&apos;s menu</source>
        <translation>Das Menü der Aufnahme zeigen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Entf</translation>
    </message>
    <message>
        <source>Move the recording to the Trash</source>
        <translation>Die Aufnahme in den Papierkorb verschieben</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>Close a menu or this window</source>
        <translation>Ein Menü oder dieses Fenster schließen</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>Step</name>
    <message>
        <source>%1. %2</source>
        <translation>%1. %2</translation>
    </message>
</context>
<context>
    <name>StudioSection</name>
    <message>
        <source>Studio</source>
        <translation>Studio</translation>
    </message>
    <message>
        <source>Connected to Pixmoth Studio</source>
        <translation>Mit Pixmoth Studio verbunden</translation>
    </message>
    <message>
        <source>New recordings go straight into your project.</source>
        <translation>Neue Aufnahmen landen direkt in Ihrem Projekt.</translation>
    </message>
    <message>
        <source>Open the Screens step of a project and recordings land there on their own.</source>
        <translation>Öffnen Sie den Schritt „Bildschirme“ eines Projekts, und Aufnahmen landen von selbst dort.</translation>
    </message>
    <message>
        <source>Open Pixmoth Studio</source>
        <translation>Pixmoth Studio öffnen</translation>
    </message>
</context>
<context>
    <name>ViewText</name>
    <message>
        <source>Record  Ctrl+R</source>
        <translation>Aufnehmen  Strg+R</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Saving…</source>
        <translation>Wird gespeichert …</translation>
    </message>
    <message>
        <source>Start recording (Ctrl+R)</source>
        <translation>Aufnahme starten (Strg+R)</translation>
    </message>
    <message>
        <source>Stop recording (Ctrl+R)</source>
        <translation>Aufnahme beenden (Strg+R)</translation>
    </message>
    <message>
        <source>Saved and sent to the studio</source>
        <translation>Gespeichert und ans Studio gesendet</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Gespeichert</translation>
    </message>
    <message>
        <source>Recording · %1</source>
        <translation>Aufnahme · %1</translation>
    </message>
    <message>
        <source>Saving the recording…</source>
        <translation>Die Aufnahme wird gespeichert …</translation>
    </message>
    <message>
        <source>Mirroring</source>
        <translation>Spiegelung läuft</translation>
    </message>
    <message>
        <source>Waiting for a device</source>
        <translation>Warte auf ein Gerät</translation>
    </message>
    <message>
        <source>the device is in use by another program</source>
        <translation>das Gerät wird von einem anderen Programm benutzt</translation>
    </message>
    <message>
        <source>the device was disconnected</source>
        <translation>das Gerät wurde getrennt</translation>
    </message>
    <message>
        <source>the device cannot be opened</source>
        <translation>das Gerät lässt sich nicht öffnen</translation>
    </message>
    <message>
        <source>the device</source>
        <translation>das Gerät</translation>
    </message>
    <message>
        <source>you don&apos;t have permission to use %1; add yourself to the video group</source>
        <translation>Sie dürfen %1 nicht benutzen; treten Sie der Gruppe „video“ bei</translation>
    </message>
    <message>
        <source>Looking for devices…</source>
        <translation>Suche nach Geräten …</translation>
    </message>
    <message>
        <source>This device can&apos;t be mirrored</source>
        <translation>Dieses Gerät lässt sich nicht spiegeln</translation>
    </message>
    <message numerus="yes">
        <source>Found %n devices</source>
        <translation>
            <numerusform>%n Gerät gefunden</numerusform>
            <numerusform>%n Geräte gefunden</numerusform>
        </translation>
    </message>
    <message>
        <source>Couldn&apos;t start mirroring: %1</source>
        <translation>Spiegelung konnte nicht starten: %1</translation>
    </message>
    <message>
        <source>the phone cannot be reached through adb</source>
        <translation>das Telefon ist über adb nicht erreichbar</translation>
    </message>
    <message>
        <source>the phone stopped sending its screen</source>
        <translation>das Telefon sendet seinen Bildschirm nicht mehr</translation>
    </message>
    <message>
        <source>Unlock the phone and allow USB debugging</source>
        <translation>Entsperren Sie das Telefon und erlauben Sie USB-Debugging</translation>
    </message>
    <message>
        <source>Unlock %1 and allow USB debugging</source>
        <translation>Entsperren Sie %1 und erlauben Sie USB-Debugging</translation>
    </message>
    <message>
        <source>Found %1</source>
        <translation>%1 gefunden</translation>
    </message>
    <message>
        <source>Mirroring %1</source>
        <translation>%1 wird gespiegelt</translation>
    </message>
    <message>
        <source>Use %1</source>
        <translation>%1 verwenden</translation>
    </message>
    <message>
        <source>Stop Recording</source>
        <translation>Aufnahme beenden</translation>
    </message>
    <message>
        <source>Start Recording</source>
        <translation>Aufnahme starten</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keiner</translation>
    </message>
</context>
<context>
    <name>WindowContent</name>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Show Recordings in Folder</source>
        <translation>Aufnahmen im Ordner zeigen</translation>
    </message>
    <message>
        <source>Open Pixmoth Studio</source>
        <translation>Pixmoth Studio öffnen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>About Pixmoth Mirror</source>
        <translation>Über Pixmoth Mirror</translation>
    </message>
    <message>
        <source>Record Sound</source>
        <translation>Ton aufnehmen</translation>
    </message>
</context>
</TS>
