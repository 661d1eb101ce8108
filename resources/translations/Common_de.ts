<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>FilesStreamer</name>
    <message>
        <source>Path too long to pack: %1</source>
        <translation>Pfad zu lang zum Verpacken: %1</translation>
    </message>
    <message>
        <source>Name cannot be packed: %1</source>
        <translation>Name kann nicht verpackt werden: %1</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Not a file or folder: %1</source>
        <translation>Weder Datei noch Ordner: %1</translation>
    </message>
    <message>
        <source>Cannot read folder %1: %2</source>
        <translation>Der Ordner %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>File changed while being sent: %1</source>
        <translation>Datei hat sich während des Sendens geändert: %1</translation>
    </message>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>%1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>File changed before being sent: %1</source>
        <translation>Datei hat sich vor dem Senden geändert: %1</translation>
    </message>
    <message>
        <source>Out of memory</source>
        <translation>Nicht genügend Arbeitsspeicher</translation>
    </message>
    <message>
        <source>Not a valid name for the packed entry: %1</source>
        <translation>Kein gültiger Name für den verpackten Eintrag: %1</translation>
    </message>
</context>
<context>
    <name>JSRegExp</name>
    <message>
        <source>Invalid format &quot;%1&quot;: %2 at offset %3</source>
        <translation>Ungültiges Format „%1“: %2 an Position %3</translation>
    </message>
</context>
<context>
    <name>LangSupport</name>
    <message>
        <source>language</source>
        <translation>Deutsch</translation>
    </message>
</context>
<context>
    <name>LogRecord</name>
    <message>
        <source>(unreadable log record)</source>
        <translation>(unlesbarer Protokolleintrag)</translation>
    </message>
</context>
<context>
    <name>Logging</name>
    <message>
        <source>error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>debug</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>assert</source>
        <translation>Assertion</translation>
    </message>
</context>
<context>
    <name>Tamsor::FileHandler</name>
    <message>
        <source>Cannot create folder %1</source>
        <translation>Der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Cannot copy folder %1 into itself</source>
        <translation>Der Ordner %1 kann nicht in sich selbst kopiert werden</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>%1 TB</source>
        <translation>%1 TB</translation>
    </message>
    <message>
        <source>%1 PB</source>
        <translation>%1 PB</translation>
    </message>
    <message>
        <source>%1 EB</source>
        <translation>%1 EB</translation>
    </message>
    <message>
        <source>%1 B</source>
        <translation>%1 B</translation>
    </message>
</context>
</TS>
