<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Texts</name>
    <message>
        <source>INFORMATION</source>
        <translation>HINWEIS</translation>
    </message>
    <message>
        <source>ERROR</source>
        <translation>FEHLER</translation>
    </message>
    <message>
        <source>QUESTION</source>
        <translation>FRAGE</translation>
    </message>
    <message>
        <source>Add FLV File</source>
        <translation>FLV-Datei hinzufügen</translation>
    </message>
    <message>
        <source>Add Youtube Page</source>
        <translation>Youtube-Seite hinzufügen</translation>
    </message>
    <message>
        <source>Delete File/Page</source>
        <translation>Datei/Seite entfernen</translation>
    </message>
    <message>
        <source>Convert to MP3</source>
        <translation>In MP3 umwandeln</translation>
    </message>
    <message>
        <source>Play MP3 File</source>
        <translation>MP3-Datei abspielen</translation>
    </message>
    <message>
        <source>Stop Play</source>
        <translation>Wiedergabe anhalten</translation>
    </message>
    <message>
        <source>File / WebPage</source>
        <translation>Datei / Webseite</translation>
    </message>
    <message>
        <source>MP3 File Name</source>
        <translation>MP3-Dateiname</translation>
    </message>
    <message>
        <source>FLV Files (*.flv)</source>
        <translation>FLV-Dateien (*.flv)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Job list</source>
        <translation>Auftragsliste</translation>
    </message>
    <message>
        <source>FLV files and Youtube WebPages to convert, with the MP3 file of each</source>
        <translation>Umzuwandelnde FLV-Dateien und Youtube-Webseiten, jeweils mit ihrer MP3-Datei</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>Herausgeber</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Youtube WebPage</source>
        <translation>Youtube-Webseite</translation>
    </message>
    <message>
        <source>Youtube WebPage Address</source>
        <translation>Adresse der Youtube-Webseite</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>For example: %1</source>
        <translation>Zum Beispiel: %1</translation>
    </message>
    <message>
        <source>Please select one File or Webpage.</source>
        <translation>Bitte wählen Sie eine Datei oder Webseite aus.</translation>
    </message>
    <message>
        <source>Please input one Youtube WebPage.</source>
        <translation>Bitte geben Sie eine Youtube-Webseite ein.</translation>
    </message>
    <message>
        <source>Not added (no such file, or not a Youtube WebPage):</source>
        <translation>Nicht hinzugefügt (keine solche Datei oder keine Youtube-Webseite):</translation>
    </message>
    <message>
        <source>Deocder files missed, software need re-install.</source>
        <translation>Die Dateien des Decoders fehlen, bitte installieren Sie das Programm neu.</translation>
    </message>
    <message>
        <source>Directory &quot;%1&quot; don&apos;t exists.</source>
        <translation>Der Ordner „%1“ existiert nicht.</translation>
    </message>
    <message>
        <source>Can&apos;t convert audio.</source>
        <translation>Der Ton kann nicht umgewandelt werden.</translation>
    </message>
    <message>
        <source>Can&apos;t convert &quot;%1&quot;.</source>
        <translation>„%1“ kann nicht umgewandelt werden.</translation>
    </message>
    <message>
        <source>Success conversion, MP3 files save in output folder.</source>
        <translation>Umwandlung erfolgreich, die MP3-Dateien liegen im Ausgabeordner.</translation>
    </message>
    <message>
        <source>Converting &quot;%1&quot; ...</source>
        <translation>„%1“ wird umgewandelt ...</translation>
    </message>
    <message>
        <source>Please select a output folder</source>
        <translation>Bitte wählen Sie einen Ausgabeordner</translation>
    </message>
    <message>
        <source>Stop converting? The current job is abandoned and no further job starts.</source>
        <translation>Umwandlung anhalten? Der laufende Auftrag wird abgebrochen, und kein weiterer Auftrag beginnt.</translation>
    </message>
    <message>
        <source>Unexpected error.</source>
        <translation>Unerwarteter Fehler.</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 Bytes</source>
        <translation>%1 Byte</translation>
    </message>
    <message>
        <source>Downloading &quot;%1&quot; ...</source>
        <translation>„%1“ wird heruntergeladen ...</translation>
    </message>
    <message>
        <source>Downloading &quot;%1&quot;: %2</source>
        <translation>„%1“ wird heruntergeladen: %2</translation>
    </message>
    <message>
        <source>Downloading &quot;%1&quot;: Read %2%</source>
        <translation>„%1“ wird heruntergeladen: %2&#xa0;% gelesen</translation>
    </message>
    <message>
        <source>Can&apos;t read Youtube webpage &quot;%1&quot;.</source>
        <translation>Die Youtube-Webseite „%1“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Can&apos;t read Youtube video data &quot;%1&quot;.</source>
        <translation>Die Videodaten der Youtube-Webseite „%1“ können nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Can&apos;t create temp file for Youtube video &quot;%1&quot;.</source>
        <translation>Für das Video der Youtube-Webseite „%1“ kann keine temporäre Datei angelegt werden.</translation>
    </message>
    <message>
        <source>Can&apos;t analysis Youtube webpage &quot;%1&quot;.</source>
        <translation>Die Youtube-Webseite „%1“ kann nicht ausgewertet werden.</translation>
    </message>
    <message>
        <source>Resolving hostname %1.</source>
        <translation>Rechnername %1 wird aufgelöst.</translation>
    </message>
    <message>
        <source>Connecting to %1.</source>
        <translation>Verbindung mit %1 wird hergestellt.</translation>
    </message>
    <message>
        <source>Connected.</source>
        <translation>Verbunden.</translation>
    </message>
    <message>
        <source>&quot;bass.dll&quot; version is error!</source>
        <translation>Die Version von „bass.dll“ ist falsch!</translation>
    </message>
    <message>
        <source>&quot;bass.dll&quot; can&apos;t init.</source>
        <translation>„bass.dll“ kann nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Please convert to MP3 files.</source>
        <translation>Bitte wandeln Sie zuerst in MP3-Dateien um.</translation>
    </message>
    <message>
        <source>Can&apos;t play &quot;%1&quot;.</source>
        <translation>„%1“ kann nicht abgespielt werden.</translation>
    </message>
    <message>
        <source>wavelark: unknown option &quot;%1&quot; (wavelark --help lists the options)</source>
        <translation>wavelark: unbekannte Option „%1“ (wavelark --help nennt die Optionen)</translation>
    </message>
    <message>
        <source>wavelark: no display to show the window on (DISPLAY or WAYLAND_DISPLAY)</source>
        <translation>wavelark: keine Anzeige, auf der das Fenster erscheinen kann (DISPLAY oder WAYLAND_DISPLAY)</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>wartet</translation>
    </message>
    <message>
        <source>downloading %1 %</source>
        <translation>lädt herunter %1 %</translation>
    </message>
    <message>
        <source>downloading</source>
        <translation>lädt herunter</translation>
    </message>
    <message>
        <source>converting %1 %</source>
        <translation>wandelt um %1 %</translation>
    </message>
    <message>
        <source>converting</source>
        <translation>wandelt um</translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation>fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>angehalten</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>nicht begonnen</translation>
    </message>
    <message>
        <source>no MP3 file was made</source>
        <translation>keine MP3-Datei entstanden</translation>
    </message>
    <message>
        <source>the decoder could not be started</source>
        <translation>der Decoder konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>no free file name in the output folder</source>
        <translation>kein freier Dateiname im Ausgabeordner</translation>
    </message>
    <message>
        <source>page not read</source>
        <translation>Seite nicht gelesen</translation>
    </message>
    <message>
        <source>no video data in the page</source>
        <translation>keine Videodaten in der Seite</translation>
    </message>
    <message>
        <source>download failed (HTTP %1)</source>
        <translation>Herunterladen fehlgeschlagen (HTTP %1)</translation>
    </message>
    <message>
        <source>download failed</source>
        <translation>Herunterladen fehlgeschlagen</translation>
    </message>
    <message>
        <source>temporary file could not be made</source>
        <translation>temporäre Datei konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>about %1 s left</source>
        <translation>noch etwa %1 s</translation>
    </message>
    <message>
        <source>about %1 min left</source>
        <translation>noch etwa %1 min</translation>
    </message>
    <message>
        <source>Don&apos;t show further errors for this batch</source>
        <translation>Weitere Fehler dieses Durchgangs nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>These jobs could not be converted:

%1</source>
        <translation>Diese Aufträge konnten nicht umgewandelt werden:

%1</translation>
    </message>
    <message>
        <source>&quot;%1&quot;: %2</source>
        <translation>„%1“: %2</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message>
        <source>converted, with a note: %1</source>
        <translation>umgewandelt, mit einem Hinweis: %1</translation>
    </message>
    <message>
        <source>the decoder was stopped by its sandbox (unsafe input)</source>
        <translation>der Decoder wurde von seiner Sandbox gestoppt (unsichere Eingabe)</translation>
    </message>
    <message numerus="yes">
        <source>%1, %n with a note</source>
        <translation>
            <numerusform>%1, %n mit einem Hinweis</numerusform>
            <numerusform>%1, %n mit Hinweisen</numerusform>
        </translation>
    </message>
    <message>
        <source>These jobs were converted, with a note:

%1</source>
        <translation>Diese Aufträge wurden umgewandelt, mit einem Hinweis:

%1</translation>
    </message>
    <message numerus="yes">
        <source>%n files converted</source>
        <translation>
            <numerusform>%n Datei umgewandelt</numerusform>
            <numerusform>%n Dateien umgewandelt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n files converted</source>
        <translation>
            <numerusform>%1 von %n Datei umgewandelt</numerusform>
            <numerusform>%1 von %n Dateien umgewandelt</numerusform>
        </translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>übersprungen</translation>
    </message>
    <message>
        <source>&amp;Play MP3</source>
        <translation>MP3 &amp;abspielen</translation>
    </message>
    <message>
        <source>Show in &amp;folder</source>
        <translation>Im &amp;Ordner zeigen</translation>
    </message>
    <message>
        <source>&amp;Copy path</source>
        <translation>Pfad &amp;kopieren</translation>
    </message>
    <message>
        <source>&amp;Remove from list</source>
        <translation>Aus der Liste &amp;entfernen</translation>
    </message>
    <message>
        <source>Re&amp;try</source>
        <translation>Er&amp;neut umwandeln</translation>
    </message>
    <message>
        <source>Retry f&amp;ailed jobs</source>
        <translation>&amp;Fehlgeschlagene Aufträge erneut umwandeln</translation>
    </message>
    <message>
        <source>&amp;Skip this job</source>
        <translation>Diesen Auftrag ü&amp;berspringen</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>Job details</source>
        <translation>Auftragsdetails</translation>
    </message>
    <message>
        <source>Source: %1</source>
        <translation>Quelle: %1</translation>
    </message>
    <message>
        <source>MP3 file: %1</source>
        <translation>MP3-Datei: %1</translation>
    </message>
    <message>
        <source>Outcome: %1</source>
        <translation>Ergebnis: %1</translation>
    </message>
    <message>
        <source>converted</source>
        <translation>umgewandelt</translation>
    </message>
    <message>
        <source>not converted yet</source>
        <translation>noch nicht umgewandelt</translation>
    </message>
    <message>
        <source>The decoder&apos;s messages:</source>
        <translation>Meldungen des Decoders:</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>&amp;Schließen</translation>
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
        <translation>Aufruf: wavelark [OPTION]... [--] [DATEI | ADRESSE]...
  oder:  wavelark --convert --output ORDNER [--quiet] [--] DATEI | ADRESSE...
Wandelt Flash-Videos und Videoseiten in MP3-Audio um.
Die angegebenen FLV-Dateien und Adressen kommen in die Auftragsliste.

  -c, --convert        ohne Fenster umwandeln und beenden
  -o, --output=ORDNER  der Ordner für die MP3-Dateien
  -q, --quiet          keine Fortschrittszeile beim Umwandeln
  -h, --help           diese Hilfe zeigen und beenden
  --version            die Version zeigen und beenden
  --                   Ende der Optionen: jedes weitere Argument ist eine Datei oder Adresse

Mit --convert geht der Pfad jeder MP3-Datei auf die Standardausgabe, einer je Zeile,
in der angegebenen Reihenfolge; Fehler gehen auf die Standardfehlerausgabe.
Rückgabewert: 0 alles umgewandelt, 1 einiges fehlgeschlagen, 2 Aufruffehler,
128 + N nach Signal N.
Beispiel: wavelark --convert --output ~/Music *.flv | xargs -d &apos;\n&apos; ls -l
</translation>
    </message>
    <message>
        <source>wavelark: option &quot;%1&quot; needs a value (wavelark --help lists the options)</source>
        <translation>wavelark: Option „%1“ braucht einen Wert (wavelark --help nennt die Optionen)</translation>
    </message>
    <message>
        <source>wavelark: --output and --quiet go with --convert (wavelark --help)</source>
        <translation>wavelark: --output und --quiet gehören zu --convert (wavelark --help)</translation>
    </message>
    <message>
        <source>wavelark: --convert needs --output DIR (wavelark --help)</source>
        <translation>wavelark: --convert braucht --output ORDNER (wavelark --help)</translation>
    </message>
    <message>
        <source>wavelark: --convert needs a FILE or an ADDRESS (wavelark --help)</source>
        <translation>wavelark: --convert braucht eine DATEI oder ADRESSE (wavelark --help)</translation>
    </message>
    <message>
        <source>wavelark: can&apos;t write into the output folder &quot;%1&quot;</source>
        <translation>wavelark: in den Ausgabeordner „%1“ kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>wavelark: %1</source>
        <translation>wavelark: %1</translation>
    </message>
    <message>
        <source>%1 of %2 jobs done</source>
        <translation>%1 von %2 Aufträgen erledigt</translation>
    </message>
    <message>
        <source>%1 of %2 jobs done, %3</source>
        <translation>%1 von %2 Aufträgen erledigt, %3</translation>
    </message>
</context>
</TS>
