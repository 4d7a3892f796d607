<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>RadarItem</name>
    <message>
        <source>angle=%1
azimuth=%2
radius=%3</source>
        <translation>Winkel=%1
Azimut=%2
Radius=%3</translation>
    </message>
</context>
<context>
    <name>RadarLog</name>
    <message numerus="yes">
        <source>%1 (and %n more like it left out)</source>
        <translation>
            <numerusform>%1 (und %n weitere gleiche Zeile ausgelassen)</numerusform>
            <numerusform>%1 (und %n weitere gleiche Zeilen ausgelassen)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RadarPlugin</name>
    <message>
        <source>Setting &apos;%1&apos; is not a whole number (&apos;%2&apos;); %3 is used</source>
        <translation>Einstellung &apos;%1&apos; ist keine ganze Zahl (&apos;%2&apos;); %3 wird verwendet</translation>
    </message>
    <message>
        <source>Setting &apos;%1&apos; is outside %2 to %3 (%4); %5 is used</source>
        <translation>Einstellung &apos;%1&apos; liegt außerhalb von %2 bis %3 (%4); %5 wird verwendet</translation>
    </message>
    <message>
        <source>null &apos;view&apos; object</source>
        <translation>Objekt &apos;view&apos; ist null</translation>
    </message>
    <message>
        <source>Radars</source>
        <translation>Radare</translation>
    </message>
    <message>
        <source>Adding layer &apos;%1&apos; failed</source>
        <translation>Hinzufügen der Ebene &apos;%1&apos; fehlgeschlagen</translation>
    </message>
    <message>
        <source>Add new sensors object</source>
        <translation>Neues Sensorobjekt wird hinzugefügt</translation>
    </message>
    <message>
        <source>null object for rpc</source>
        <translation>Null-Objekt für RPC</translation>
    </message>
    <message>
        <source>Invalid RPC object type %1. Must be %2</source>
        <translation>Ungültiger RPC-Objekttyp %1. Erforderlich ist %2</translation>
    </message>
    <message>
        <source>Error &apos;findItemByName&apos; metacall</source>
        <translation>Fehler beim Metaaufruf &apos;findItemByName&apos;</translation>
    </message>
    <message>
        <source>Unknown detector %1</source>
        <translation>Unbekannter Detektor %1</translation>
    </message>
    <message>
        <source>Pulse detector %1 from object %2</source>
        <translation>Detektor %1 blinkt für Objekt %2</translation>
    </message>
    <message>
        <source>Error &apos;pulseItem&apos; metacall</source>
        <translation>Fehler beim Metaaufruf &apos;pulseItem&apos;</translation>
    </message>
    <message>
        <source>No radar %1</source>
        <translation>Kein Radar %1</translation>
    </message>
    <message>
        <source>No map view for the outlines of radar %1</source>
        <translation>Keine Kartenansicht für die Umrisse von Radar %1</translation>
    </message>
    <message>
        <source>TS data file %1 refused: %2</source>
        <translation>TS-Datendatei %1 abgelehnt: %2</translation>
    </message>
    <message>
        <source>it declares entities (line %1)</source>
        <translation>sie deklariert Entitäten (Zeile %1)</translation>
    </message>
    <message>
        <source>elements are nested deeper than %1 (line %2)</source>
        <translation>Elemente sind tiefer als %1 verschachtelt (Zeile %2)</translation>
    </message>
    <message>
        <source>not well-formed XML: %1 (line %2, column %3)</source>
        <translation>kein wohlgeformtes XML: %1 (Zeile %2, Spalte %3)</translation>
    </message>
    <message>
        <source>it is larger than %1 bytes</source>
        <translation>sie ist größer als %1 Bytes</translation>
    </message>
    <message>
        <source>it has no lane</source>
        <translation>sie hat keine Fahrspur</translation>
    </message>
    <message>
        <source>none of its sensors is on the map</source>
        <translation>keiner ihrer Sensoren ist auf der Karte</translation>
    </message>
    <message>
        <source>a point of lane %1 is unreadable</source>
        <translation>ein Punkt der Fahrspur %1 ist unlesbar</translation>
    </message>
    <message>
        <source>the width of lane %1 is unreadable</source>
        <translation>die Breite der Fahrspur %1 ist unlesbar</translation>
    </message>
    <message>
        <source>the width of zone %1 is unreadable</source>
        <translation>die Breite der Zone %1 ist unlesbar</translation>
    </message>
    <message>
        <source>a point of zone %1 is unreadable</source>
        <translation>ein Punkt der Zone %1 ist unlesbar</translation>
    </message>
    <message>
        <source>%1 new objects refused: the map shows at most %2 object markers</source>
        <translation>%1 neue Objekte abgelehnt: die Karte zeigt höchstens %2 Objektmarken</translation>
    </message>
    <message>
        <source>lane %1 lies off the map</source>
        <translation>Fahrspur %1 liegt außerhalb der Karte</translation>
    </message>
    <message>
        <source>zone %1 lies off the map</source>
        <translation>Zone %1 liegt außerhalb der Karte</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings for &apos;radars&apos; plugin</source>
        <translation>Einstellungen des Plug-ins &apos;radars&apos;</translation>
    </message>
    <message>
        <source>show sectors of view</source>
        <translation>Sichtsektoren anzeigen</translation>
    </message>
    <message>
        <source>show objects caption</source>
        <translation>Objektbeschriftungen anzeigen</translation>
    </message>
    <message>
        <source>Zoom for visibility:</source>
        <translation>Zoomstufe für Sichtbarkeit:</translation>
    </message>
    <message>
        <source>Logging level:</source>
        <translation>Protokollierungsstufe:</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Warnings</source>
        <translation>Warnungen</translation>
    </message>
    <message>
        <source>Informations</source>
        <translation>Informationen</translation>
    </message>
</context>
<context>
    <name>SmAdapter</name>
    <message>
        <source>Destroy</source>
        <translation>Wird zerstört</translation>
    </message>
    <message>
        <source>Metacall error for method &apos;isConnected&apos;</source>
        <translation>Fehler beim Metaaufruf der Methode &apos;isConnected&apos;</translation>
    </message>
    <message>
        <source>Metacall error for method &apos;postCommand&apos;</source>
        <translation>Fehler beim Metaaufruf der Methode &apos;postCommand&apos;</translation>
    </message>
    <message>
        <source>Metacall error for method &apos;subscribe&apos;</source>
        <translation>Fehler beim Metaaufruf der Methode &apos;subscribe&apos;</translation>
    </message>
    <message>
        <source>Metacall error for method &apos;unsubscribe&apos;</source>
        <translation>Fehler beim Metaaufruf der Methode &apos;unsubscribe&apos;</translation>
    </message>
    <message>
        <source>RPC object connected</source>
        <translation>RPC-Objekt verbunden</translation>
    </message>
    <message>
        <source>RPC object disconnected</source>
        <translation>RPC-Objekt getrennt</translation>
    </message>
    <message>
        <source>Starting events listening</source>
        <translation>Ereignisempfang wird gestartet</translation>
    </message>
    <message>
        <source>Stopping events listening</source>
        <translation>Ereignisempfang wird beendet</translation>
    </message>
    <message>
        <source>Empty serial in sensor</source>
        <translation>Leere Seriennummer im Sensor</translation>
    </message>
    <message>
        <source>Sensor %1 disconnected</source>
        <translation>Sensor %1 getrennt</translation>
    </message>
    <message>
        <source>invalid object id from %1</source>
        <translation>Ungültige Objekt-ID von %1</translation>
    </message>
    <message>
        <source>invalid object &apos;x&apos; from %1</source>
        <translation>Ungültiger Objektwert &apos;x&apos; von %1</translation>
    </message>
    <message>
        <source>invalid object &apos;y&apos; from %1</source>
        <translation>Ungültiger Objektwert &apos;y&apos; von %1</translation>
    </message>
    <message>
        <source>invalid object &apos;heading&apos; from %1</source>
        <translation>Ungültiger Objektwert &apos;heading&apos; von %1</translation>
    </message>
    <message>
        <source>invalid object &apos;length&apos; from %1</source>
        <translation>Ungültiger Objektwert &apos;length&apos; von %1</translation>
    </message>
    <message>
        <source>invalid object &apos;speed&apos; from %1</source>
        <translation>Ungültiger Objektwert &apos;speed&apos; von %1</translation>
    </message>
    <message>
        <source>Metacall error for method JsonRpcResponse::answer</source>
        <translation>Fehler beim Metaaufruf der Methode JsonRpcResponse::answer</translation>
    </message>
    <message>
        <source>Serial too long in %1 (%2 characters)</source>
        <translation>Seriennummer zu lang in %1 (%2 Zeichen)</translation>
    </message>
    <message>
        <source>Sensor %1 refused: %2 sensors are waiting for a position</source>
        <translation>Sensor %1 abgelehnt: %2 Sensoren warten auf eine Position</translation>
    </message>
    <message>
        <source>Sensor %1 refused: a connection holds at most %2 sensors</source>
        <translation>Sensor %1 abgelehnt: eine Verbindung hält höchstens %2 Sensoren</translation>
    </message>
    <message>
        <source>The sensor list answer holds no list</source>
        <translation>Die Antwort auf die Sensorliste enthält keine Liste</translation>
    </message>
    <message>
        <source>%1 new objects from %2 refused: a sensor holds at most %3</source>
        <translation>%1 neue Objekte von %2 abgelehnt: ein Sensor hält höchstens %3</translation>
    </message>
</context>
</TS>
