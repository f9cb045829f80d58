<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Messages</name>
    <message>
        <source>user %1</source>
        <translation>utilisateur %1</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>one sentence, then another</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erreur inconnue</translation>
    </message>
    <message>
        <source>The window shows the designed values; Launch cannot save them there.</source>
        <translation>La fenêtre affiche les valeurs prévues&#xa0;; «&#xa0;Lancer&#xa0;» ne peut pas les y enregistrer.</translation>
    </message>
    <message>
        <source>The window shows the designed values, and Launch will try to save them to the file.</source>
        <translation>La fenêtre affiche les valeurs prévues, et «&#xa0;Lancer&#xa0;» tentera de les enregistrer dans le fichier.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; is a symbolic link to nothing, and the launcher makes no file through a link.</source>
        <translation>Le fichier de paramètres «&#xa0;%1&#xa0;» est un lien symbolique vers rien, et le lanceur ne crée aucun fichier à travers un lien.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; does not exist.</source>
        <translation>Le fichier de paramètres «&#xa0;%1&#xa0;» n’existe pas.</translation>
    </message>
    <message>
        <source>The window shows the designed values, and Launch will create the file.</source>
        <translation>La fenêtre affiche les valeurs prévues, et «&#xa0;Lancer&#xa0;» créera le fichier.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; was not found: the folder &quot;%2&quot; does not exist. Start the launcher in the engine&apos;s folder.</source>
        <translation>Le fichier de paramètres «&#xa0;%1&#xa0;» est introuvable&#xa0;: le dossier «&#xa0;%2&#xa0;» n’existe pas. Démarrez le lanceur dans le dossier du moteur.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; is reached through the symbolic link &quot;%2&quot; of %3, another user, which the launcher does not follow.</source>
        <translation>Le fichier de paramètres «&#xa0;%1&#xa0;» est atteint par le lien symbolique «&#xa0;%2&#xa0;» de %3, un autre utilisateur, que le lanceur ne suit pas.</translation>
    </message>
    <message>
        <source>You may not read the settings file &quot;%1&quot;.</source>
        <translation>Vous n’avez pas le droit de lire le fichier de paramètres «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; is a folder.</source>
        <translation>Le fichier de paramètres «&#xa0;%1&#xa0;» est un dossier.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; is a symbolic link that cannot be followed.</source>
        <translation>Le fichier de paramètres «&#xa0;%1&#xa0;» est un lien symbolique qui ne peut pas être suivi.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; is not a regular file.</source>
        <translation>Le fichier de paramètres «&#xa0;%1&#xa0;» n’est pas un fichier ordinaire.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; cannot be read: %2.</source>
        <translation>Le fichier de paramètres «&#xa0;%1&#xa0;» ne peut pas être lu&#xa0;: %2.</translation>
    </message>
    <message>
        <source>It is reached through the symbolic link &quot;%1&quot; of %2, another user, which the launcher does not follow: nothing was written.</source>
        <translation>Il est atteint par le lien symbolique «&#xa0;%1&#xa0;» de %2, un autre utilisateur, que le lanceur ne suit pas&#xa0;: rien n’a été écrit.</translation>
    </message>
    <message>
        <source>It is a symbolic link to nothing, and the launcher makes no file through a link: nothing was written.</source>
        <translation>C’est un lien symbolique vers rien, et le lanceur ne crée aucun fichier à travers un lien&#xa0;: rien n’a été écrit.</translation>
    </message>
    <message>
        <source>Its folder &quot;%1&quot; is missing: start the launcher in the engine&apos;s folder.</source>
        <translation>Son dossier «&#xa0;%1&#xa0;» est manquant&#xa0;: démarrez le lanceur dans le dossier du moteur.</translation>
    </message>
    <message>
        <source>The file does not exist.</source>
        <translation>Le fichier n’existe pas.</translation>
    </message>
    <message>
        <source>The file is not executable.</source>
        <translation>Le fichier n’est pas exécutable.</translation>
    </message>
    <message>
        <source>The file is not a program this system can run.</source>
        <translation>Le fichier n’est pas un programme que ce système peut exécuter.</translation>
    </message>
    <message>
        <source>The folder %1 belongs to %2.</source>
        <translation>Le dossier %1 appartient à %2.</translation>
    </message>
    <message>
        <source>%1 belongs to %2.</source>
        <translation>%1 appartient à %2.</translation>
    </message>
    <message>
        <source>The folder %1 may be changed by the members of group %2.</source>
        <translation>Le dossier %1 peut être modifié par les membres du groupe %2.</translation>
    </message>
    <message>
        <source>%1 may be changed by the members of group %2.</source>
        <translation>%1 peut être modifié par les membres du groupe %2.</translation>
    </message>
    <message>
        <source>The folder %1 may be changed by every user.</source>
        <translation>Le dossier %1 peut être modifié par tous les utilisateurs.</translation>
    </message>
    <message>
        <source>%1 may be changed by every user.</source>
        <translation>%1 peut être modifié par tous les utilisateurs.</translation>
    </message>
    <message>
        <source>The folder %1 may be changed by %2, by its access control list.</source>
        <translation>Le dossier %1 peut être modifié par %2, selon sa liste de contrôle d’accès.</translation>
    </message>
    <message>
        <source>%1 may be changed by %2, by its access control list.</source>
        <translation>%1 peut être modifié par %2, selon sa liste de contrôle d’accès.</translation>
    </message>
    <message>
        <source>%1 is outside the engine&apos;s folder.</source>
        <translation>%1 est en dehors du dossier du moteur.</translation>
    </message>
    <message>
        <source>%1 is not a file.</source>
        <translation>%1 n’est pas un fichier.</translation>
    </message>
    <message>
        <source>%1 is not named by a path within the engine&apos;s folder.</source>
        <translation>%1 n’est pas désigné par un chemin dans le dossier du moteur.</translation>
    </message>
    <message>
        <source>Ask whoever looks after the engine&apos;s folder to name the engine&apos;s own program, inside that folder, as ModuleName.</source>
        <translation>Demandez à la personne qui gère le dossier du moteur d’indiquer comme ModuleName le programme du moteur lui-même, dans ce dossier.</translation>
    </message>
    <message>
        <source>Ask whoever looks after the engine&apos;s folder to give the program, and the folders on its way, to root, and to let no group and no other users change them (chmod go-w).</source>
        <translation>Demandez à la personne qui gère le dossier du moteur de donner le programme, et les dossiers qui y mènent, à root, et de n’en permettre la modification à aucun groupe ni à aucun autre utilisateur (chmod go-w).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was not started. Other users can change the settings file, so the launcher starts only a program of the engine&apos;s folder that no one else can change.

%2
%3

%4</source>
        <translation>«&#xa0;%1&#xa0;» n’a pas été démarré. D’autres utilisateurs peuvent modifier le fichier de paramètres&#xa0;; le lanceur ne démarre donc qu’un programme du dossier du moteur que personne d’autre ne peut modifier.

%2
%3

%4</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; is larger than %2 MiB.</source>
        <translation>Le fichier de paramètres «&#xa0;%1&#xa0;» dépasse %2&#xa0;Mio.</translation>
    </message>
    <message>
        <source>Another program was holding the file, so nothing was written.</source>
        <translation>Un autre programme tenait le fichier, rien n’a donc été écrit.</translation>
    </message>
    <message>
        <source>Another program kept replacing the file while the launcher saved it, so nothing was written.</source>
        <translation>Un autre programme a remplacé le fichier sans cesse pendant que le lanceur l’enregistrait, rien n’a donc été écrit.</translation>
    </message>
    <message>
        <source>It lies on a file system mounted read-only.</source>
        <translation>Il se trouve sur un système de fichiers monté en lecture seule.</translation>
    </message>
    <message>
        <source>The file is read-only: give yourself write access to it (chmod u+w) to save.</source>
        <translation>Le fichier est en lecture seule&#xa0;: donnez-vous le droit d’écriture (chmod u+w) pour enregistrer.</translation>
    </message>
    <message>
        <source>You may not change this file: its owner, %1, can give you write access.</source>
        <translation>Vous ne pouvez pas modifier ce fichier&#xa0;: son propriétaire, %1, peut vous donner le droit d’écriture.</translation>
    </message>
    <message>
        <source>It is a folder.</source>
        <translation>C’est un dossier.</translation>
    </message>
    <message>
        <source>It is a symbolic link that cannot be followed.</source>
        <translation>C’est un lien symbolique qui ne peut pas être suivi.</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>Ce n’est pas un fichier ordinaire.</translation>
    </message>
    <message>
        <source>It is larger than %1 MiB, or would grow beyond that.</source>
        <translation>Il dépasse %1&#xa0;Mio, ou les dépasserait.</translation>
    </message>
    <message>
        <source>The settings were written, but the system could not confirm that they reached the disk.</source>
        <translation>Les paramètres ont été écrits, mais le système n’a pas pu confirmer qu’ils ont atteint le disque.</translation>
    </message>
    <message>
        <source>The file may hold old and new settings mixed.</source>
        <translation>Le fichier peut contenir un mélange d’anciens et de nouveaux paramètres.</translation>
    </message>
    <message>
        <source>The file may hold old and new settings mixed; &quot;%1&quot; holds it as it was, and the next start puts that back.</source>
        <translation>Le fichier peut contenir un mélange d’anciens et de nouveaux paramètres&#xa0;; «&#xa0;%1&#xa0;» le contient tel qu’il était, et le prochain démarrage le remet en place.</translation>
    </message>
    <message>
        <source>&quot;%1&quot;, the copy an interrupted save of %2 left, may not be removed by you: %2 or the administrator can remove it.</source>
        <translation>«&#xa0;%1&#xa0;», la copie laissée par un enregistrement interrompu de %2, ne peut pas être supprimée par vous&#xa0;: %2 ou l’administrateur peut la supprimer.</translation>
    </message>
    <message>
        <source>You may not change this file.</source>
        <translation>Vous ne pouvez pas modifier ce fichier.</translation>
    </message>
    <message>
        <source>The disk is full: free some space to save.</source>
        <translation>Le disque est plein&#xa0;: libérez de la place pour enregistrer.</translation>
    </message>
    <message>
        <source>The engine starts with the new settings.</source>
        <translation>Le moteur démarre avec les nouveaux paramètres.</translation>
    </message>
    <message>
        <source>The engine starts with what the file holds now.</source>
        <translation>Le moteur démarre avec ce que le fichier contient maintenant.</translation>
    </message>
    <message>
        <source>The engine starts without them.</source>
        <translation>Le moteur démarre sans eux.</translation>
    </message>
    <message>
        <source>The engine starts with the settings the file already holds.</source>
        <translation>Le moteur démarre avec les paramètres que le fichier contient déjà.</translation>
    </message>
    <message>
        <source>an earlier save of the settings file was cut off: its settings were put back as they were before it, from &quot;%1&quot;.</source>
        <translation>un enregistrement précédent du fichier de paramètres a été interrompu&#xa0;: ses paramètres ont été remis tels qu’ils étaient avant, à partir de «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>removed &quot;%1&quot;, a copy of the settings file left by an earlier save.</source>
        <translation>«&#xa0;%1&#xa0;» supprimé, une copie du fichier de paramètres laissée par un enregistrement précédent.</translation>
    </message>
    <message>
        <source>an earlier save of the settings file was cut off, and you may not put it right: the window shows the settings as they were before it, from &quot;%1&quot;.</source>
        <translation>un enregistrement précédent du fichier de paramètres a été interrompu, et vous ne pouvez pas le réparer&#xa0;: la fenêtre montre les paramètres tels qu’ils étaient avant, à partir de «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>It is a folder, not a program.</source>
        <translation>C’est un dossier, pas un programme.</translation>
    </message>
    <message>
        <source>The folder %1 may be changed by the members of group %2, by its access control list.</source>
        <translation>Le dossier %1 peut être modifié par les membres du groupe %2, d’après sa liste de contrôle d’accès.</translation>
    </message>
    <message>
        <source>%1 may be changed by the members of group %2, by its access control list.</source>
        <translation>%1 peut être modifié par les membres du groupe %2, d’après sa liste de contrôle d’accès.</translation>
    </message>
    <message>
        <source>%1 lies in the engine&apos;s folder, but is named by its absolute path, not by a path from the engine&apos;s folder.</source>
        <translation>%1 se trouve dans le dossier du moteur, mais il est désigné par son chemin absolu, et non par un chemin depuis le dossier du moteur.</translation>
    </message>
    <message>
        <source>emptied &quot;%1&quot;, a copy of the settings file left by an earlier save that you may not remove: its owner&apos;s next save removes it.</source>
        <translation>«&#xa0;%1&#xa0;» vidé, une copie du fichier de paramètres laissée par un enregistrement précédent, que vous ne pouvez pas supprimer&#xa0;: le prochain enregistrement de son propriétaire la supprimera.</translation>
    </message>
    <message>
        <source>The file may hold old and new settings mixed: a save of %2 was cut off, and the launcher cannot tell &quot;%1&quot;, the copy of the file as it was that the save left, from one made up, so nothing was written on top of it. It is put right when %2 starts the launcher, or by the administrator.</source>
        <translation>Le fichier contient peut-être des paramètres anciens et nouveaux mélangés&#xa0;: un enregistrement de %2 a été interrompu, et le lanceur ne peut pas distinguer «&#xa0;%1&#xa0;», la copie du fichier tel qu’il était laissée par cet enregistrement, d’une copie inventée&#xa0;; rien n’a donc été écrit par-dessus. Le fichier est réparé quand %2 démarre le lanceur, ou par l’administrateur.</translation>
    </message>
    <message>
        <source>an earlier save of the settings file by %2 was cut off, and the file may hold old and new settings mixed; the launcher cannot tell &quot;%1&quot;, the copy of the file as it was that the save left, from one made up. The window shows the designed values, and Launch saves nothing, until %2 starts the launcher, or the administrator puts the file right.</source>
        <translation>un enregistrement précédent du fichier de paramètres par %2 a été interrompu, et le fichier contient peut-être des paramètres anciens et nouveaux mélangés&#xa0;; le lanceur ne peut pas distinguer «&#xa0;%1&#xa0;», la copie du fichier tel qu’il était laissée par cet enregistrement, d’une copie inventée. La fenêtre affiche les valeurs prévues, et «&#xa0;Lancer&#xa0;» n’enregistre rien, jusqu’à ce que %2 démarre le lanceur ou que l’administrateur répare le fichier.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; may hold old and new settings mixed: %2 left &quot;%3&quot;, a copy of it as it was, which only %2 or the administrator may put back.</source>
        <translation>Le fichier de paramètres «&#xa0;%1&#xa0;» contient peut-être des paramètres anciens et nouveaux mélangés&#xa0;: %2 a laissé «&#xa0;%3&#xa0;», une copie du fichier tel qu’il était, que seuls %2 ou l’administrateur peuvent remettre en place.</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>Afficher l’aide sur les options de la ligne de commande.</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Afficher l’aide, options propres à Qt comprises.</translation>
    </message>
    <message>
        <source>Displays version information.</source>
        <translation>Afficher les informations de version.</translation>
    </message>
    <message>
        <source>Displays help, including generic Qt options.</source>
        <translation>Afficher l’aide, options génériques de Qt comprises.</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Choose the Quillmere 3D engine&apos;s start-up settings and start it</source>
        <translation>Choisir les paramètres de démarrage du moteur 3D Quillmere et le démarrer</translation>
    </message>
    <message>
        <source>%1.

Run it in the engine&apos;s folder: it shows the settings of
data/stdconfig/engine.ini there, and Launch writes them back and starts
the engine. It takes no arguments of its own; Qt&apos;s options, such as
-platform NAME and -style NAME, are accepted (--help-all lists them).</source>
        <translation>%1.

Lancez-le dans le dossier du moteur&#xa0;: il affiche les paramètres de
data/stdconfig/engine.ini de ce dossier, et «&#xa0;Lancer&#xa0;» les réécrit et démarre
le moteur. Il ne prend aucun argument propre&#xa0;; les options de Qt, comme
-platform NOM et -style NOM, sont acceptées (--help-all les liste).</translation>
    </message>
    <message>
        <source>no display to open the window on: set DISPLAY or WAYLAND_DISPLAY, or start the launcher from a desktop session.</source>
        <translation>aucun écran où ouvrir la fenêtre&#xa0;: définissez DISPLAY ou WAYLAND_DISPLAY, ou démarrez le lanceur depuis une session de bureau.</translation>
    </message>
    <message>
        <source>ignoring &quot;%1&quot;: the launcher takes no arguments of its own (see --help).</source>
        <translation>&quot;%1&quot; ignoré&#xa0;: le lanceur ne prend aucun argument propre (voir --help).</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Quillmere Engine launcher</source>
        <translation>Lanceur du moteur Quillmere</translation>
    </message>
    <message>
        <source>Launch</source>
        <translation>Lancer</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Settings pages</source>
        <translation>Pages de paramètres</translation>
    </message>
    <message>
        <source>Graphics</source>
        <translation>Graphismes</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Résolution</translation>
    </message>
    <message>
        <source>Pick up a standard resolution or enter any custom value</source>
        <translation>Choisissez une résolution standard ou saisissez une valeur quelconque</translation>
    </message>
    <message>
        <source>Monitor frequency</source>
        <translation>Fréquence écran</translation>
    </message>
    <message>
        <source>Pick up monitor refresh rate or enter any custom value</source>
        <translation>Choisissez la fréquence de rafraîchissement de l’écran ou saisissez une valeur quelconque</translation>
    </message>
    <message>
        <source>Hz</source>
        <translation>Hz</translation>
    </message>
    <message>
        <source>Bits per pixel</source>
        <translation>Bits par pixel</translation>
    </message>
    <message>
        <source>Z-buffer bits</source>
        <translation>Bits du Z-buffer</translation>
    </message>
    <message>
        <source>Multisampling</source>
        <translation>Anticrénelage</translation>
    </message>
    <message>
        <source>Textures quality</source>
        <translation>Qualité textures</translation>
    </message>
    <message>
        <source>Fullscreen</source>
        <translation>Plein écran</translation>
    </message>
    <message>
        <source>Enable HDR postprocessing</source>
        <translation>Activer le post-traitement HDR</translation>
    </message>
    <message>
        <source>Quillmere 3D Engine banner</source>
        <translation>Bannière du moteur 3D Quillmere</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Son</translation>
    </message>
    <message>
        <source>Enable sound</source>
        <translation>Activer le son</translation>
    </message>
    <message>
        <source>Audio subsystem:</source>
        <translation>Sous-système audio&#xa0;:</translation>
    </message>
    <message>
        <source>Built-in subsystem (basic)</source>
        <translation>Intégré (simple)</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Made by the Quillmere team</source>
        <translation>Réalisé par l’équipe Quillmere</translation>
    </message>
    <message>
        <source>Quillmere Engine: a quill over hills at night</source>
        <translation>Quillmere Engine&#xa0;: une plume au-dessus de collines, la nuit</translation>
    </message>
    <message>
        <source>Developer</source>
        <translation>Développeur</translation>
    </message>
    <message>
        <source>Force run on non-compatible GPU (default: disabled)</source>
        <translation>Forcer sur un GPU non compatible (défaut&#xa0;: désactivé)</translation>
    </message>
    <message>
        <source>Use outlined fonts (default: enabled)</source>
        <translation>Polices à contour (défaut&#xa0;: activé)</translation>
    </message>
    <message>
        <source>Emulate MRT (default: disabled)</source>
        <translation>Émuler le MRT (défaut&#xa0;: désactivé)</translation>
    </message>
    <message>
        <source>Run internal tests</source>
        <translation>Lancer les tests internes</translation>
    </message>
    <message>
        <source>Module name:</source>
        <translation>Module&#xa0;:</translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation>%1 a échoué&#xa0;: %2</translation>
    </message>
    <message>
        <source>Quillmere Engine launcher. Version %1 Beta.</source>
        <translation>Lanceur du moteur Quillmere. Version %1 bêta.</translation>
    </message>
    <message>
        <source>Showing the banner</source>
        <translation>L’affichage de la bannière</translation>
    </message>
    <message>
        <source>Applying the sound rule</source>
        <translation>L’application de la règle du son</translation>
    </message>
    <message>
        <source>Looking at the settings file</source>
        <translation>L’examen du fichier de paramètres</translation>
    </message>
    <message>
        <source>Reporting a failed load</source>
        <translation>Le signalement d’un chargement échoué</translation>
    </message>
    <message>
        <source>Following the desktop&apos;s colours</source>
        <translation>Le suivi des couleurs du bureau</translation>
    </message>
    <message>
        <source>Reporting the settings file</source>
        <translation>Le signalement du fichier de paramètres</translation>
    </message>
    <message>
        <source>Showing the About picture</source>
        <translation>L’affichage de l’image «&#xa0;À propos&#xa0;»</translation>
    </message>
    <message>
        <source>Unable to save the settings to &quot;%1&quot;.</source>
        <translation>Impossible d’enregistrer les paramètres dans «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>Unable to save the settings to &quot;%1&quot;: %2.</source>
        <translation>Impossible d’enregistrer les paramètres dans «&#xa0;%1&#xa0;»&#xa0;: %2.</translation>
    </message>
    <message>
        <source>Unable to save the settings to &quot;%1&quot;. %2.</source>
        <translation>Impossible d’enregistrer les paramètres dans «&#xa0;%1&#xa0;». %2.</translation>
    </message>
    <message>
        <source>Saving the settings</source>
        <translation>L’enregistrement des paramètres</translation>
    </message>
    <message>
        <source>Starting the engine</source>
        <translation>Le démarrage du moteur</translation>
    </message>
    <message>
        <source>Closing the window</source>
        <translation>La fermeture de la fenêtre</translation>
    </message>
    <message>
        <source>Unable to run &quot;%1&quot;</source>
        <translation>Impossible d’exécuter «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>what failed: the system&apos;s reason</comment>
        <translation>%1&#xa0;: %2</translation>
    </message>
    <message>
        <source>FATAL:</source>
        <translation>ERREUR FATALE&#xa0;:</translation>
    </message>
    <message>
        <source>Quillmere Engine Launcher</source>
        <translation>Lanceur du moteur Quillmere</translation>
    </message>
    <message>
        <source>Fitting the captions</source>
        <translation>L’ajustement des libellés</translation>
    </message>
</context>
</TS>
