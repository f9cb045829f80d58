<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Messages</name>
    <message>
        <source>user %1</source>
        <translation>Benutzer %1</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>one sentence, then another</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>The window shows the designed values; Launch cannot save them there.</source>
        <translation>Das Fenster zeigt die vorgegebenen Werte; „Starten“ kann sie dort nicht speichern.</translation>
    </message>
    <message>
        <source>The window shows the designed values, and Launch will try to save them to the file.</source>
        <translation>Das Fenster zeigt die vorgegebenen Werte, und „Starten“ versucht, sie in die Datei zu speichern.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; is a symbolic link to nothing, and the launcher makes no file through a link.</source>
        <translation>Die Einstellungsdatei „%1“ ist eine symbolische Verknüpfung ins Leere, und der Starter legt keine Datei über eine Verknüpfung an.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; does not exist.</source>
        <translation>Die Einstellungsdatei „%1“ existiert nicht.</translation>
    </message>
    <message>
        <source>The window shows the designed values, and Launch will create the file.</source>
        <translation>Das Fenster zeigt die vorgegebenen Werte, und „Starten“ legt die Datei an.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; was not found: the folder &quot;%2&quot; does not exist. Start the launcher in the engine&apos;s folder.</source>
        <translation>Die Einstellungsdatei „%1“ wurde nicht gefunden: Der Ordner „%2“ existiert nicht. Rufen Sie den Starter im Ordner der Engine auf.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; is reached through the symbolic link &quot;%2&quot; of %3, another user, which the launcher does not follow.</source>
        <translation>Die Einstellungsdatei „%1“ wird über „%2“ erreicht, eine symbolische Verknüpfung von %3, einem anderen Benutzer, der der Starter nicht folgt.</translation>
    </message>
    <message>
        <source>You may not read the settings file &quot;%1&quot;.</source>
        <translation>Sie dürfen die Einstellungsdatei „%1“ nicht lesen.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; is a folder.</source>
        <translation>Die Einstellungsdatei „%1“ ist ein Ordner.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; is a symbolic link that cannot be followed.</source>
        <translation>Die Einstellungsdatei „%1“ ist eine symbolische Verknüpfung, der nicht gefolgt werden kann.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; is not a regular file.</source>
        <translation>Die Einstellungsdatei „%1“ ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; cannot be read: %2.</source>
        <translation>Die Einstellungsdatei „%1“ kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>It is reached through the symbolic link &quot;%1&quot; of %2, another user, which the launcher does not follow: nothing was written.</source>
        <translation>Sie wird über „%1“ erreicht, eine symbolische Verknüpfung von %2, einem anderen Benutzer, der der Starter nicht folgt: Es wurde nichts geschrieben.</translation>
    </message>
    <message>
        <source>It is a symbolic link to nothing, and the launcher makes no file through a link: nothing was written.</source>
        <translation>Sie ist eine symbolische Verknüpfung ins Leere, und der Starter legt keine Datei über eine Verknüpfung an: Es wurde nichts geschrieben.</translation>
    </message>
    <message>
        <source>Its folder &quot;%1&quot; is missing: start the launcher in the engine&apos;s folder.</source>
        <translation>Ihr Ordner „%1“ fehlt: Rufen Sie den Starter im Ordner der Engine auf.</translation>
    </message>
    <message>
        <source>The file does not exist.</source>
        <translation>Die Datei existiert nicht.</translation>
    </message>
    <message>
        <source>The file is not executable.</source>
        <translation>Die Datei ist nicht ausführbar.</translation>
    </message>
    <message>
        <source>The file is not a program this system can run.</source>
        <translation>Die Datei ist kein Programm, das dieses System ausführen kann.</translation>
    </message>
    <message>
        <source>The folder %1 belongs to %2.</source>
        <translation>Der Ordner %1 gehört %2.</translation>
    </message>
    <message>
        <source>%1 belongs to %2.</source>
        <translation>%1 gehört %2.</translation>
    </message>
    <message>
        <source>The folder %1 may be changed by the members of group %2.</source>
        <translation>Der Ordner %1 darf von den Mitgliedern der Gruppe %2 geändert werden.</translation>
    </message>
    <message>
        <source>%1 may be changed by the members of group %2.</source>
        <translation>%1 darf von den Mitgliedern der Gruppe %2 geändert werden.</translation>
    </message>
    <message>
        <source>The folder %1 may be changed by every user.</source>
        <translation>Der Ordner %1 darf von allen Benutzern geändert werden.</translation>
    </message>
    <message>
        <source>%1 may be changed by every user.</source>
        <translation>%1 darf von allen Benutzern geändert werden.</translation>
    </message>
    <message>
        <source>The folder %1 may be changed by %2, by its access control list.</source>
        <translation>Der Ordner %1 darf laut seiner Zugriffssteuerungsliste von %2 geändert werden.</translation>
    </message>
    <message>
        <source>%1 may be changed by %2, by its access control list.</source>
        <translation>%1 darf laut Zugriffssteuerungsliste von %2 geändert werden.</translation>
    </message>
    <message>
        <source>%1 is outside the engine&apos;s folder.</source>
        <translation>%1 liegt außerhalb des Ordners der Engine.</translation>
    </message>
    <message>
        <source>%1 is not a file.</source>
        <translation>%1 ist keine Datei.</translation>
    </message>
    <message>
        <source>%1 is not named by a path within the engine&apos;s folder.</source>
        <translation>%1 ist nicht durch einen Pfad innerhalb des Ordners der Engine benannt.</translation>
    </message>
    <message>
        <source>Ask whoever looks after the engine&apos;s folder to name the engine&apos;s own program, inside that folder, as ModuleName.</source>
        <translation>Bitten Sie die Person, die den Ordner der Engine betreut, das eigene Programm der Engine in diesem Ordner als ModuleName einzutragen.</translation>
    </message>
    <message>
        <source>Ask whoever looks after the engine&apos;s folder to give the program, and the folders on its way, to root, and to let no group and no other users change them (chmod go-w).</source>
        <translation>Bitten Sie die Person, die den Ordner der Engine betreut, das Programm und die Ordner auf dem Weg dorthin root zu übereignen und sie weder Gruppen noch anderen Benutzern zum Ändern freizugeben (chmod go-w).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was not started. Other users can change the settings file, so the launcher starts only a program of the engine&apos;s folder that no one else can change.

%2
%3

%4</source>
        <translation>„%1“ wurde nicht gestartet. Andere Benutzer können die Einstellungsdatei ändern, daher startet der Starter nur ein Programm aus dem Ordner der Engine, das niemand sonst ändern kann.

%2
%3

%4</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; is larger than %2 MiB.</source>
        <translation>Die Einstellungsdatei „%1“ ist größer als %2 MiB.</translation>
    </message>
    <message>
        <source>Another program was holding the file, so nothing was written.</source>
        <translation>Ein anderes Programm hielt die Datei fest, daher wurde nichts geschrieben.</translation>
    </message>
    <message>
        <source>Another program kept replacing the file while the launcher saved it, so nothing was written.</source>
        <translation>Ein anderes Programm ersetzte die Datei immer wieder, während der Starter sie speicherte, daher wurde nichts geschrieben.</translation>
    </message>
    <message>
        <source>It lies on a file system mounted read-only.</source>
        <translation>Sie liegt auf einem schreibgeschützt eingehängten Dateisystem.</translation>
    </message>
    <message>
        <source>The file is read-only: give yourself write access to it (chmod u+w) to save.</source>
        <translation>Die Datei ist schreibgeschützt: Geben Sie sich Schreibrecht darauf (chmod u+w), um zu speichern.</translation>
    </message>
    <message>
        <source>You may not change this file: its owner, %1, can give you write access.</source>
        <translation>Sie dürfen diese Datei nicht ändern: Ihr Besitzer, %1, kann Ihnen Schreibrecht geben.</translation>
    </message>
    <message>
        <source>It is a folder.</source>
        <translation>Sie ist ein Ordner.</translation>
    </message>
    <message>
        <source>It is a symbolic link that cannot be followed.</source>
        <translation>Sie ist eine symbolische Verknüpfung, der nicht gefolgt werden kann.</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>Sie ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>It is larger than %1 MiB, or would grow beyond that.</source>
        <translation>Sie ist größer als %1 MiB oder würde darüber hinaus wachsen.</translation>
    </message>
    <message>
        <source>The settings were written, but the system could not confirm that they reached the disk.</source>
        <translation>Die Einstellungen wurden geschrieben, aber das System konnte nicht bestätigen, dass sie auf dem Datenträger angekommen sind.</translation>
    </message>
    <message>
        <source>The file may hold old and new settings mixed.</source>
        <translation>Die Datei kann alte und neue Einstellungen gemischt enthalten.</translation>
    </message>
    <message>
        <source>The file may hold old and new settings mixed; &quot;%1&quot; holds it as it was, and the next start puts that back.</source>
        <translation>Die Datei kann alte und neue Einstellungen gemischt enthalten; „%1“ enthält sie, wie sie war, und der nächste Start stellt das wieder her.</translation>
    </message>
    <message>
        <source>&quot;%1&quot;, the copy an interrupted save of %2 left, may not be removed by you: %2 or the administrator can remove it.</source>
        <translation>„%1“, die Kopie, die ein abgebrochenes Speichern von %2 hinterlassen hat, dürfen Sie nicht entfernen: %2 oder die Administration kann sie entfernen.</translation>
    </message>
    <message>
        <source>You may not change this file.</source>
        <translation>Sie dürfen diese Datei nicht ändern.</translation>
    </message>
    <message>
        <source>The disk is full: free some space to save.</source>
        <translation>Der Datenträger ist voll: Schaffen Sie Platz, um zu speichern.</translation>
    </message>
    <message>
        <source>The engine starts with the new settings.</source>
        <translation>Die Engine startet mit den neuen Einstellungen.</translation>
    </message>
    <message>
        <source>The engine starts with what the file holds now.</source>
        <translation>Die Engine startet mit dem, was die Datei jetzt enthält.</translation>
    </message>
    <message>
        <source>The engine starts without them.</source>
        <translation>Die Engine startet ohne sie.</translation>
    </message>
    <message>
        <source>The engine starts with the settings the file already holds.</source>
        <translation>Die Engine startet mit den Einstellungen, die die Datei schon enthält.</translation>
    </message>
    <message>
        <source>an earlier save of the settings file was cut off: its settings were put back as they were before it, from &quot;%1&quot;.</source>
        <translation>ein früheres Speichern der Einstellungsdatei wurde abgebrochen: Ihre Einstellungen wurden aus „%1“ so wiederhergestellt, wie sie davor waren.</translation>
    </message>
    <message>
        <source>removed &quot;%1&quot;, a copy of the settings file left by an earlier save.</source>
        <translation>„%1“ entfernt, eine Kopie der Einstellungsdatei, die ein früheres Speichern hinterlassen hat.</translation>
    </message>
    <message>
        <source>an earlier save of the settings file was cut off, and you may not put it right: the window shows the settings as they were before it, from &quot;%1&quot;.</source>
        <translation>ein früheres Speichern der Einstellungsdatei wurde abgebrochen, und Sie dürfen das nicht beheben: Das Fenster zeigt die Einstellungen aus „%1“, wie sie davor waren.</translation>
    </message>
    <message>
        <source>It is a folder, not a program.</source>
        <translation>Es ist ein Ordner, kein Programm.</translation>
    </message>
    <message>
        <source>The folder %1 may be changed by the members of group %2, by its access control list.</source>
        <translation>Der Ordner %1 darf laut seiner Zugriffssteuerungsliste von den Mitgliedern der Gruppe %2 geändert werden.</translation>
    </message>
    <message>
        <source>%1 may be changed by the members of group %2, by its access control list.</source>
        <translation>%1 darf laut Zugriffssteuerungsliste von den Mitgliedern der Gruppe %2 geändert werden.</translation>
    </message>
    <message>
        <source>%1 lies in the engine&apos;s folder, but is named by its absolute path, not by a path from the engine&apos;s folder.</source>
        <translation>%1 liegt im Ordner der Engine, ist aber durch seinen absoluten Pfad benannt, nicht durch einen Pfad vom Ordner der Engine aus.</translation>
    </message>
    <message>
        <source>emptied &quot;%1&quot;, a copy of the settings file left by an earlier save that you may not remove: its owner&apos;s next save removes it.</source>
        <translation>„%1“ geleert, eine Kopie der Einstellungsdatei, die ein früheres Speichern hinterlassen hat und die Sie nicht entfernen dürfen: Das nächste Speichern ihres Besitzers entfernt sie.</translation>
    </message>
    <message>
        <source>The file may hold old and new settings mixed: a save of %2 was cut off, and the launcher cannot tell &quot;%1&quot;, the copy of the file as it was that the save left, from one made up, so nothing was written on top of it. It is put right when %2 starts the launcher, or by the administrator.</source>
        <translation>Die Datei enthält möglicherweise alte und neue Einstellungen gemischt: Ein Speichern von %2 wurde abgebrochen, und der Launcher kann „%1“, die Kopie der Datei, wie sie war, die dieses Speichern hinterlassen hat, nicht von einer erfundenen unterscheiden; deshalb wurde nichts darüber geschrieben. Behoben wird das, wenn %2 den Launcher startet, oder von der Administration.</translation>
    </message>
    <message>
        <source>an earlier save of the settings file by %2 was cut off, and the file may hold old and new settings mixed; the launcher cannot tell &quot;%1&quot;, the copy of the file as it was that the save left, from one made up. The window shows the designed values, and Launch saves nothing, until %2 starts the launcher, or the administrator puts the file right.</source>
        <translation>ein früheres Speichern der Einstellungsdatei von %2 wurde abgebrochen, und die Datei enthält möglicherweise alte und neue Einstellungen gemischt; der Launcher kann „%1“, die Kopie der Datei, wie sie war, die dieses Speichern hinterlassen hat, nicht von einer erfundenen unterscheiden. Das Fenster zeigt die vorgegebenen Werte, und „Starten“ speichert nichts, bis %2 den Launcher startet oder die Administration die Datei in Ordnung bringt.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; may hold old and new settings mixed: %2 left &quot;%3&quot;, a copy of it as it was, which only %2 or the administrator may put back.</source>
        <translation>Die Einstellungsdatei „%1“ enthält möglicherweise alte und neue Einstellungen gemischt: %2 hat „%3“ hinterlassen, eine Kopie davon, wie sie war, die nur %2 oder die Administration zurückschreiben darf.</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>Zeigt Hilfe zu den Kommandozeilenoptionen an.</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Zeigt Hilfe einschließlich Qt-spezifischer Optionen an.</translation>
    </message>
    <message>
        <source>Displays version information.</source>
        <translation>Zeigt Versionsinformation an.</translation>
    </message>
    <message>
        <source>Displays help, including generic Qt options.</source>
        <translation>Zeigt Hilfe einschließlich allgemeiner Qt-Optionen an.</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Choose the Quillmere 3D engine&apos;s start-up settings and start it</source>
        <translation>Die Starteinstellungen der Quillmere-3D-Engine wählen und sie starten</translation>
    </message>
    <message>
        <source>%1.

Run it in the engine&apos;s folder: it shows the settings of
data/stdconfig/engine.ini there, and Launch writes them back and starts
the engine. It takes no arguments of its own; Qt&apos;s options, such as
-platform NAME and -style NAME, are accepted (--help-all lists them).</source>
        <translation>%1.

Rufen Sie ihn im Ordner der Engine auf: Er zeigt die Einstellungen aus
data/stdconfig/engine.ini dort, und „Starten“ schreibt sie zurück und startet
die Engine. Er nimmt keine eigenen Argumente; Qt-Optionen wie
-platform NAME und -style NAME werden angenommen (--help-all listet sie).</translation>
    </message>
    <message>
        <source>no display to open the window on: set DISPLAY or WAYLAND_DISPLAY, or start the launcher from a desktop session.</source>
        <translation>kein Bildschirm, auf dem das Fenster geöffnet werden kann: Setzen Sie DISPLAY oder WAYLAND_DISPLAY, oder rufen Sie den Starter aus einer Desktop-Sitzung auf.</translation>
    </message>
    <message>
        <source>ignoring &quot;%1&quot;: the launcher takes no arguments of its own (see --help).</source>
        <translation>&quot;%1&quot; wird ignoriert: Der Starter nimmt keine eigenen Argumente (siehe --help).</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Quillmere Engine launcher</source>
        <translation>Quillmere-Engine-Starter</translation>
    </message>
    <message>
        <source>Launch</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Settings pages</source>
        <translation>Einstellungsseiten</translation>
    </message>
    <message>
        <source>Graphics</source>
        <translation>Grafik</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Auflösung</translation>
    </message>
    <message>
        <source>Pick up a standard resolution or enter any custom value</source>
        <translation>Wählen Sie eine übliche Auflösung oder geben Sie einen eigenen Wert ein</translation>
    </message>
    <message>
        <source>Monitor frequency</source>
        <translation>Bildfrequenz</translation>
    </message>
    <message>
        <source>Pick up monitor refresh rate or enter any custom value</source>
        <translation>Wählen Sie die Bildwiederholrate des Monitors oder geben Sie einen eigenen Wert ein</translation>
    </message>
    <message>
        <source>Hz</source>
        <translation>Hz</translation>
    </message>
    <message>
        <source>Bits per pixel</source>
        <translation>Bits pro Pixel</translation>
    </message>
    <message>
        <source>Z-buffer bits</source>
        <translation>Z-Puffer-Bits</translation>
    </message>
    <message>
        <source>Multisampling</source>
        <translation>Kantenglättung</translation>
    </message>
    <message>
        <source>Textures quality</source>
        <translation>Texturqualität</translation>
    </message>
    <message>
        <source>Fullscreen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Enable HDR postprocessing</source>
        <translation>HDR-Nachbearbeitung aktivieren</translation>
    </message>
    <message>
        <source>Quillmere 3D Engine banner</source>
        <translation>Banner der Quillmere-3D-Engine</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Ton</translation>
    </message>
    <message>
        <source>Enable sound</source>
        <translation>Ton aktivieren</translation>
    </message>
    <message>
        <source>Audio subsystem:</source>
        <translation>Audio-Subsystem:</translation>
    </message>
    <message>
        <source>Built-in subsystem (basic)</source>
        <translation>Integriert (einfach)</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Made by the Quillmere team</source>
        <translation>Vom Quillmere-Team</translation>
    </message>
    <message>
        <source>Quillmere Engine: a quill over hills at night</source>
        <translation>Quillmere Engine: eine Feder über Hügeln bei Nacht</translation>
    </message>
    <message>
        <source>Developer</source>
        <translation>Entwickler</translation>
    </message>
    <message>
        <source>Force run on non-compatible GPU (default: disabled)</source>
        <translation>Auch auf nicht kompatibler GPU starten (Standard: aus)</translation>
    </message>
    <message>
        <source>Use outlined fonts (default: enabled)</source>
        <translation>Umrissschriften verwenden (Standard: an)</translation>
    </message>
    <message>
        <source>Emulate MRT (default: disabled)</source>
        <translation>MRT emulieren (Standard: aus)</translation>
    </message>
    <message>
        <source>Run internal tests</source>
        <translation>Interne Tests ausführen</translation>
    </message>
    <message>
        <source>Module name:</source>
        <translation>Modulname:</translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation>%1 fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>Quillmere Engine launcher. Version %1 Beta.</source>
        <translation>Quillmere-Engine-Starter. Version %1 Beta.</translation>
    </message>
    <message>
        <source>Showing the banner</source>
        <translation>Anzeigen des Banners</translation>
    </message>
    <message>
        <source>Applying the sound rule</source>
        <translation>Anwenden der Tonregel</translation>
    </message>
    <message>
        <source>Looking at the settings file</source>
        <translation>Prüfen der Einstellungsdatei</translation>
    </message>
    <message>
        <source>Reporting a failed load</source>
        <translation>Melden eines fehlgeschlagenen Ladens</translation>
    </message>
    <message>
        <source>Following the desktop&apos;s colours</source>
        <translation>Übernehmen der Desktopfarben</translation>
    </message>
    <message>
        <source>Reporting the settings file</source>
        <translation>Melden der Einstellungsdatei</translation>
    </message>
    <message>
        <source>Showing the About picture</source>
        <translation>Anzeigen des Info-Bildes</translation>
    </message>
    <message>
        <source>Unable to save the settings to &quot;%1&quot;.</source>
        <translation>Die Einstellungen konnten nicht in „%1“ gespeichert werden.</translation>
    </message>
    <message>
        <source>Unable to save the settings to &quot;%1&quot;: %2.</source>
        <translation>Die Einstellungen konnten nicht in „%1“ gespeichert werden: %2.</translation>
    </message>
    <message>
        <source>Unable to save the settings to &quot;%1&quot;. %2.</source>
        <translation>Die Einstellungen konnten nicht in „%1“ gespeichert werden. %2.</translation>
    </message>
    <message>
        <source>Saving the settings</source>
        <translation>Speichern der Einstellungen</translation>
    </message>
    <message>
        <source>Starting the engine</source>
        <translation>Starten der Engine</translation>
    </message>
    <message>
        <source>Closing the window</source>
        <translation>Schließen des Fensters</translation>
    </message>
    <message>
        <source>Unable to run &quot;%1&quot;</source>
        <translation>„%1“ kann nicht ausgeführt werden</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>what failed: the system&apos;s reason</comment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>FATAL:</source>
        <translation>FEHLER:</translation>
    </message>
    <message>
        <source>Quillmere Engine Launcher</source>
        <translation>Quillmere-Engine-Starter</translation>
    </message>
    <message>
        <source>Fitting the captions</source>
        <translation>Einpassen der Beschriftungen</translation>
    </message>
</context>
</TS>
