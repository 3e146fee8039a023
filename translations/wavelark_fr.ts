<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Texts</name>
    <message>
        <source>INFORMATION</source>
        <translation>INFORMATION</translation>
    </message>
    <message>
        <source>ERROR</source>
        <translation>ERREUR</translation>
    </message>
    <message>
        <source>QUESTION</source>
        <translation>QUESTION</translation>
    </message>
    <message>
        <source>Add FLV File</source>
        <translation>Ajouter un fichier FLV</translation>
    </message>
    <message>
        <source>Add Youtube Page</source>
        <translation>Ajouter une page Youtube</translation>
    </message>
    <message>
        <source>Delete File/Page</source>
        <translation>Retirer fichier/page</translation>
    </message>
    <message>
        <source>Convert to MP3</source>
        <translation>Convertir en MP3</translation>
    </message>
    <message>
        <source>Play MP3 File</source>
        <translation>Lire le fichier MP3</translation>
    </message>
    <message>
        <source>Stop Play</source>
        <translation>Arrêter la lecture</translation>
    </message>
    <message>
        <source>File / WebPage</source>
        <translation>Fichier / page web</translation>
    </message>
    <message>
        <source>MP3 File Name</source>
        <translation>Nom du fichier MP3</translation>
    </message>
    <message>
        <source>FLV Files (*.flv)</source>
        <translation>Fichiers FLV (*.flv)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>Tous les fichiers (*.*)</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Job list</source>
        <translation>Liste des tâches</translation>
    </message>
    <message>
        <source>FLV files and Youtube WebPages to convert, with the MP3 file of each</source>
        <translation>Fichiers FLV et pages web Youtube à convertir, chacun avec son fichier MP3</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>Éditeur</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Youtube WebPage</source>
        <translation>Page web Youtube</translation>
    </message>
    <message>
        <source>Youtube WebPage Address</source>
        <translation>Adresse de la page web Youtube</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>For example: %1</source>
        <translation>Par exemple&#xa0;: %1</translation>
    </message>
    <message>
        <source>Please select one File or Webpage.</source>
        <translation>Veuillez sélectionner un fichier ou une page web.</translation>
    </message>
    <message>
        <source>Please input one Youtube WebPage.</source>
        <translation>Veuillez saisir une page web Youtube.</translation>
    </message>
    <message>
        <source>Not added (no such file, or not a Youtube WebPage):</source>
        <translation>Non ajouté (fichier introuvable, ou pas une page web Youtube)&#xa0;:</translation>
    </message>
    <message>
        <source>Deocder files missed, software need re-install.</source>
        <translation>Les fichiers du décodeur manquent, veuillez réinstaller le logiciel.</translation>
    </message>
    <message>
        <source>Directory &quot;%1&quot; don&apos;t exists.</source>
        <translation>Le dossier «&#xa0;%1&#xa0;» n’existe pas.</translation>
    </message>
    <message>
        <source>Can&apos;t convert audio.</source>
        <translation>Impossible de convertir le son.</translation>
    </message>
    <message>
        <source>Can&apos;t convert &quot;%1&quot;.</source>
        <translation>Impossible de convertir «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>Success conversion, MP3 files save in output folder.</source>
        <translation>Conversion réussie, les fichiers MP3 sont enregistrés dans le dossier de sortie.</translation>
    </message>
    <message>
        <source>Converting &quot;%1&quot; ...</source>
        <translation>Conversion de «&#xa0;%1&#xa0;» ...</translation>
    </message>
    <message>
        <source>Please select a output folder</source>
        <translation>Veuillez choisir un dossier de sortie</translation>
    </message>
    <message>
        <source>Stop converting? The current job is abandoned and no further job starts.</source>
        <translation>Arrêter la conversion&#xa0;? La tâche en cours est abandonnée et aucune autre tâche ne démarre.</translation>
    </message>
    <message>
        <source>Unexpected error.</source>
        <translation>Erreur inattendue.</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1&#xa0;Mo</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1&#xa0;Ko</translation>
    </message>
    <message>
        <source>%1 Bytes</source>
        <translation>%1&#xa0;octets</translation>
    </message>
    <message>
        <source>Downloading &quot;%1&quot; ...</source>
        <translation>Téléchargement de «&#xa0;%1&#xa0;» ...</translation>
    </message>
    <message>
        <source>Downloading &quot;%1&quot;: %2</source>
        <translation>Téléchargement de «&#xa0;%1&#xa0;»&#xa0;: %2</translation>
    </message>
    <message>
        <source>Downloading &quot;%1&quot;: Read %2%</source>
        <translation>Téléchargement de «&#xa0;%1&#xa0;»&#xa0;: %2&#xa0;% lus</translation>
    </message>
    <message>
        <source>Can&apos;t read Youtube webpage &quot;%1&quot;.</source>
        <translation>Impossible de lire la page web Youtube «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>Can&apos;t read Youtube video data &quot;%1&quot;.</source>
        <translation>Impossible de lire les données vidéo de la page web Youtube «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>Can&apos;t create temp file for Youtube video &quot;%1&quot;.</source>
        <translation>Impossible de créer un fichier temporaire pour la vidéo de la page web Youtube «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>Can&apos;t analysis Youtube webpage &quot;%1&quot;.</source>
        <translation>Impossible d’analyser la page web Youtube «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>Resolving hostname %1.</source>
        <translation>Résolution du nom d’hôte %1.</translation>
    </message>
    <message>
        <source>Connecting to %1.</source>
        <translation>Connexion à %1.</translation>
    </message>
    <message>
        <source>Connected.</source>
        <translation>Connecté.</translation>
    </message>
    <message>
        <source>&quot;bass.dll&quot; version is error!</source>
        <translation>La version de «&#xa0;bass.dll&#xa0;» est erronée&#xa0;!</translation>
    </message>
    <message>
        <source>&quot;bass.dll&quot; can&apos;t init.</source>
        <translation>Impossible d’initialiser «&#xa0;bass.dll&#xa0;».</translation>
    </message>
    <message>
        <source>Please convert to MP3 files.</source>
        <translation>Veuillez d’abord convertir en fichiers MP3.</translation>
    </message>
    <message>
        <source>Can&apos;t play &quot;%1&quot;.</source>
        <translation>Impossible de lire «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>wavelark: unknown option &quot;%1&quot; (wavelark --help lists the options)</source>
        <translation>wavelark&#xa0;: option inconnue «&#xa0;%1&#xa0;» (wavelark --help liste les options)</translation>
    </message>
    <message>
        <source>wavelark: no display to show the window on (DISPLAY or WAYLAND_DISPLAY)</source>
        <translation>wavelark&#xa0;: aucun affichage où montrer la fenêtre (DISPLAY ou WAYLAND_DISPLAY)</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>en attente</translation>
    </message>
    <message>
        <source>downloading %1 %</source>
        <translation>téléchargement %1 %</translation>
    </message>
    <message>
        <source>downloading</source>
        <translation>téléchargement</translation>
    </message>
    <message>
        <source>converting %1 %</source>
        <translation>conversion %1 %</translation>
    </message>
    <message>
        <source>converting</source>
        <translation>conversion</translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation>échec : %1</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>arrêté</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>non commencé</translation>
    </message>
    <message>
        <source>no MP3 file was made</source>
        <translation>aucun fichier MP3 créé</translation>
    </message>
    <message>
        <source>the decoder could not be started</source>
        <translation>le décodeur n’a pas pu être lancé</translation>
    </message>
    <message>
        <source>no free file name in the output folder</source>
        <translation>aucun nom de fichier libre dans le dossier de sortie</translation>
    </message>
    <message>
        <source>page not read</source>
        <translation>page non lue</translation>
    </message>
    <message>
        <source>no video data in the page</source>
        <translation>aucune donnée vidéo dans la page</translation>
    </message>
    <message>
        <source>download failed (HTTP %1)</source>
        <translation>échec du téléchargement (HTTP %1)</translation>
    </message>
    <message>
        <source>download failed</source>
        <translation>échec du téléchargement</translation>
    </message>
    <message>
        <source>temporary file could not be made</source>
        <translation>le fichier temporaire n’a pas pu être créé</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <source>about %1 s left</source>
        <translation>encore environ %1 s</translation>
    </message>
    <message>
        <source>about %1 min left</source>
        <translation>encore environ %1 min</translation>
    </message>
    <message>
        <source>Don&apos;t show further errors for this batch</source>
        <translation>Ne plus afficher d’erreurs pour ce lot</translation>
    </message>
    <message>
        <source>These jobs could not be converted:

%1</source>
        <translation>Ces tâches n’ont pas pu être converties :

%1</translation>
    </message>
    <message>
        <source>&quot;%1&quot;: %2</source>
        <translation>« %1 » : %2</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Afficher dans le dossier</translation>
    </message>
    <message>
        <source>converted, with a note: %1</source>
        <translation>converti, avec une remarque : %1</translation>
    </message>
    <message>
        <source>the decoder was stopped by its sandbox (unsafe input)</source>
        <translation>le décodeur a été arrêté par son bac à sable (entrée dangereuse)</translation>
    </message>
    <message numerus="yes">
        <source>%1, %n with a note</source>
        <translation>
            <numerusform>%1, dont %n avec une remarque</numerusform>
            <numerusform>%1, dont %n avec une remarque</numerusform>
        </translation>
    </message>
    <message>
        <source>These jobs were converted, with a note:

%1</source>
        <translation>Ces tâches ont été converties, avec une remarque :

%1</translation>
    </message>
    <message numerus="yes">
        <source>%n files converted</source>
        <translation>
            <numerusform>%n fichier converti</numerusform>
            <numerusform>%n fichiers convertis</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n files converted</source>
        <translation>
            <numerusform>%1 fichier sur %n converti</numerusform>
            <numerusform>%1 sur %n fichiers convertis</numerusform>
        </translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>ignoré</translation>
    </message>
    <message>
        <source>&amp;Play MP3</source>
        <translation>&amp;Lire le MP3</translation>
    </message>
    <message>
        <source>Show in &amp;folder</source>
        <translation>Afficher dans le &amp;dossier</translation>
    </message>
    <message>
        <source>&amp;Copy path</source>
        <translation>&amp;Copier le chemin</translation>
    </message>
    <message>
        <source>&amp;Remove from list</source>
        <translation>&amp;Retirer de la liste</translation>
    </message>
    <message>
        <source>Re&amp;try</source>
        <translation>Réessa&amp;yer</translation>
    </message>
    <message>
        <source>Retry f&amp;ailed jobs</source>
        <translation>Réessayer les tâches en &amp;échec</translation>
    </message>
    <message>
        <source>&amp;Skip this job</source>
        <translation>&amp;Ignorer cette tâche</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>Dé&amp;tails</translation>
    </message>
    <message>
        <source>Job details</source>
        <translation>Détails de la tâche</translation>
    </message>
    <message>
        <source>Source: %1</source>
        <translation>Source&#xa0;: %1</translation>
    </message>
    <message>
        <source>MP3 file: %1</source>
        <translation>Fichier MP3&#xa0;: %1</translation>
    </message>
    <message>
        <source>Outcome: %1</source>
        <translation>Résultat&#xa0;: %1</translation>
    </message>
    <message>
        <source>converted</source>
        <translation>converti</translation>
    </message>
    <message>
        <source>not converted yet</source>
        <translation>pas encore converti</translation>
    </message>
    <message>
        <source>The decoder&apos;s messages:</source>
        <translation>Messages du décodeur&#xa0;:</translation>
    </message>
    <message>
        <source>none</source>
        <translation>aucun</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copier</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>&amp;Fermer</translation>
    </message>
    <message>
        <source>Usage: wavelark [OPTION]... [--] [FILE | ADDRESS]...
  or:  wavelark --convert --output DIR [--quiet] [--] FILE | ADDRESS...
Turn Flash videos and video pages into MP3 audio.
The FLV files and watch-page addresses given join the job list.

  -c, --convert     convert them without a window, and exit
  -o, --output=DIR  the folder the MP3 files go to
  -q, --quiet       no progress line while converting
  -h, --help        show this help and exit
  --version         show the version and exit
  --                end of options: every argument after it is a file or an address

With --convert each MP3 file&apos;s path goes to standard output, one a line,
in the order given; failures go to standard error. Exit status: 0 all
converted, 1 some failed, 2 a usage error, 128 + N after signal N.
Example: wavelark --convert --output ~/Music *.flv | xargs -d &apos;\n&apos; ls -l
</source>
        <translation>Utilisation : wavelark [OPTION]... [--] [FICHIER | ADRESSE]...
  ou :  wavelark --convert --output DOSSIER [--quiet] [--] FICHIER | ADRESSE...
Convertit des vidéos Flash et des pages vidéo en audio MP3.
Les fichiers FLV et les adresses donnés rejoignent la liste des tâches.

  -c, --convert         les convertir sans fenêtre, puis quitter
  -o, --output=DOSSIER  le dossier des fichiers MP3
  -q, --quiet           pas de ligne de progression pendant la conversion
  -h, --help            afficher cette aide et quitter
  --version             afficher la version et quitter
  --                    fin des options : chaque argument suivant est un fichier ou une adresse

Avec --convert, le chemin de chaque fichier MP3 va sur la sortie standard, un par ligne,
dans l&apos;ordre donné ; les échecs vont sur la sortie d&apos;erreur.
Code de sortie : 0 tout converti, 1 des échecs, 2 erreur d&apos;usage,
128 + N après le signal N.
Exemple : wavelark --convert --output ~/Music *.flv | xargs -d &apos;\n&apos; ls -l
</translation>
    </message>
    <message>
        <source>wavelark: option &quot;%1&quot; needs a value (wavelark --help lists the options)</source>
        <translation>wavelark : l&apos;option « %1 » demande une valeur (wavelark --help liste les options)</translation>
    </message>
    <message>
        <source>wavelark: --output and --quiet go with --convert (wavelark --help)</source>
        <translation>wavelark : --output et --quiet vont avec --convert (wavelark --help)</translation>
    </message>
    <message>
        <source>wavelark: --convert needs --output DIR (wavelark --help)</source>
        <translation>wavelark : --convert demande --output DOSSIER (wavelark --help)</translation>
    </message>
    <message>
        <source>wavelark: --convert needs a FILE or an ADDRESS (wavelark --help)</source>
        <translation>wavelark : --convert demande un FICHIER ou une ADRESSE (wavelark --help)</translation>
    </message>
    <message>
        <source>wavelark: can&apos;t write into the output folder &quot;%1&quot;</source>
        <translation>wavelark : impossible d&apos;écrire dans le dossier de sortie « %1 »</translation>
    </message>
    <message>
        <source>wavelark: %1</source>
        <translation>wavelark : %1</translation>
    </message>
    <message>
        <source>%1 of %2 jobs done</source>
        <translation>%1 sur %2 tâches terminées</translation>
    </message>
    <message>
        <source>%1 of %2 jobs done, %3</source>
        <translation>%1 sur %2 tâches terminées, %3</translation>
    </message>
</context>
</TS>
