<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>EditTracker</name>
    <message>
        <source>Editing %1: drag its handles, then click elsewhere to send the change</source>
        <translation>%1 wird bearbeitet: an den Griffen ziehen, dann daneben klicken, um die Änderung zu senden</translation>
    </message>
    <message>
        <source>Edit of %1 ended without a change</source>
        <translation>Bearbeitung von %1 ohne Änderung beendet</translation>
    </message>
    <message>
        <source>angle %1°</source>
        <translation>Winkel %1°</translation>
    </message>
    <message>
        <source>radius %1 m</source>
        <translation>Radius %1 m</translation>
    </message>
    <message>
        <source>position %1</source>
        <translation>Position %1</translation>
    </message>
    <message>
        <source>Change of %1 sent (%2); waiting for the service</source>
        <translation>Änderung von %1 gesendet (%2); warte auf den Dienst</translation>
    </message>
    <message>
        <source>The service took the change of %1; waiting for its report</source>
        <translation>Der Dienst hat die Änderung von %1 angenommen; warte auf seine Meldung</translation>
    </message>
    <message>
        <source>The service refused the change of %1: %2</source>
        <translation>Der Dienst hat die Änderung von %1 abgelehnt: %2</translation>
    </message>
    <message>
        <source>The service reports %1 changed</source>
        <translation>Der Dienst meldet %1 geändert</translation>
    </message>
</context>
<context>
    <name>JsonRpcObject</name>
    <message>
        <source>closed by the service (code %1)</source>
        <translation>vom Dienst geschlossen (Code %1)</translation>
    </message>
    <message>
        <source>no answer to the WebSocket handshake within %1 s</source>
        <translation>keine Antwort auf den WebSocket-Handshake innerhalb von %1 s</translation>
    </message>
    <message>
        <source>the map fell behind by %1 messages</source>
        <translation>die Karte liegt %1 Nachrichten zurück</translation>
    </message>
    <message>
        <source>no message and no answer to a ping for %1 s</source>
        <translation>seit %1 s keine Nachricht und keine Antwort auf einen Ping</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>maphost</source>
        <translation>maphost</translation>
    </message>
    <message>
        <source>Cannot load the plug-in:
%1</source>
        <translation>Das Plug-in kann nicht geladen werden:
%1</translation>
    </message>
    <message>
        <source>Lanes and zones of %1</source>
        <translation>Fahrstreifen und Zonen aus %1</translation>
    </message>
    <message>
        <source>No sensor on the map for %1</source>
        <translation>Kein Sensor auf der Karte für %1</translation>
    </message>
    <message>
        <source>Map fitted to the sensors</source>
        <translation>Karte auf die Sensoren eingepasst</translation>
    </message>
    <message>
        <source>Load &amp;network...</source>
        <translation>&amp;Netz laden...</translation>
    </message>
    <message>
        <source>&amp;Unload network</source>
        <translation>Netz &amp;entladen</translation>
    </message>
    <message>
        <source>Load &amp;TS data...</source>
        <translation>&amp;TS-Daten laden...</translation>
    </message>
    <message>
        <source>&amp;Clear all TS data</source>
        <translation>Alle TS-Daten &amp;löschen</translation>
    </message>
    <message>
        <source>Clear TS data of a &amp;sensor...</source>
        <translation>TS-Daten eines &amp;Sensors löschen...</translation>
    </message>
    <message>
        <source>Save screens&amp;hot...</source>
        <translation>Bildschirm&amp;foto speichern...</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Zoom &amp;in</source>
        <translation>Ver&amp;größern</translation>
    </message>
    <message>
        <source>Zoom &amp;out</source>
        <translation>Ver&amp;kleinern</translation>
    </message>
    <message>
        <source>&amp;Home</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>Back to the first view of the map, at its zoom</source>
        <translation>Zurück zur ersten Ansicht der Karte, mit ihrer Zoomstufe</translation>
    </message>
    <message>
        <source>&amp;Settings...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <source>Show &amp;sectors</source>
        <translation>&amp;Sektoren zeigen</translation>
    </message>
    <message>
        <source>Show &amp;captions</source>
        <translation>&amp;Beschriftungen zeigen</translation>
    </message>
    <message>
        <source>Allow &amp;editing</source>
        <translation>Be&amp;arbeiten erlauben</translation>
    </message>
    <message>
        <source>Double-click a sector, drag its handles, click elsewhere to send the change</source>
        <translation>Sektor doppelklicken, an seinen Griffen ziehen, daneben klicken, um die Änderung zu senden</translation>
    </message>
    <message>
        <source>Sensor &amp;filter</source>
        <translation>Sensor&amp;filter</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <source>&amp;Add service...</source>
        <translation>Dienst &amp;hinzufügen...</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Sensors &amp;panel</source>
        <translation>Sensor&amp;liste</translation>
    </message>
    <message>
        <source>&amp;Layers</source>
        <translation>&amp;Ebenen</translation>
    </message>
    <message>
        <source>&amp;Radar</source>
        <translation>&amp;Radar</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Radar</source>
        <translation>Radar</translation>
    </message>
    <message>
        <source>Zoom %1</source>
        <translation>Zoom %1</translation>
    </message>
    <message>
        <source>Services %1/%2</source>
        <translation>Dienste %1/%2</translation>
    </message>
    <message>
        <source>All services connected</source>
        <translation>Alle Dienste verbunden</translation>
    </message>
    <message>
        <source>Not connected: %1</source>
        <translation>Nicht verbunden: %1</translation>
    </message>
    <message>
        <source>Load network</source>
        <translation>Netz laden</translation>
    </message>
    <message>
        <source>Network files (*.json);;All files (*)</source>
        <translation>Netzdateien (*.json);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Network: %1 roads, %2 detectors</source>
        <translation>Netz: %1 Straßen, %2 Detektoren</translation>
    </message>
    <message>
        <source>Load TS data</source>
        <translation>TS-Daten laden</translation>
    </message>
    <message>
        <source>TS data files (*.xml);;All files (*)</source>
        <translation>TS-Datendateien (*.xml);;Alle Dateien (*)</translation>
    </message>
    <message numerus="yes">
        <source>Loaded %n TS data file(s)</source>
        <translation>
            <numerusform>%n TS-Datendatei geladen</numerusform>
            <numerusform>%n TS-Datendateien geladen</numerusform>
        </translation>
    </message>
    <message>
        <source>Not loaded (no sensor of the file on the map, or not readable): %1</source>
        <translation>Nicht geladen (kein Sensor der Datei auf der Karte, oder nicht lesbar): %1</translation>
    </message>
    <message>
        <source>Clear TS data</source>
        <translation>TS-Daten löschen</translation>
    </message>
    <message>
        <source>Sensor serial:</source>
        <translation>Seriennummer des Sensors:</translation>
    </message>
    <message>
        <source>Save screenshot</source>
        <translation>Bildschirmfoto speichern</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>PNG-Bilder (*.png)</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Add service</source>
        <translation>Dienst hinzufügen</translation>
    </message>
    <message>
        <source>Service URL:</source>
        <translation>URL des Dienstes:</translation>
    </message>
    <message>
        <source>Not a ws:// URL: %1</source>
        <translation>Keine ws://-URL: %1</translation>
    </message>
    <message>
        <source>Radar plug-in %1
%2</source>
        <translation>Radar-Plug-in %1
%2</translation>
    </message>
    <message>
        <source>No plug-in loaded: %1</source>
        <translation>Kein Plug-in geladen: %1</translation>
    </message>
    <message>
        <source>About maphost</source>
        <translation>Über maphost</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>TS data...</source>
        <translation>TS-Daten...</translation>
    </message>
    <message>
        <source>Sectors</source>
        <translation>Sektoren</translation>
    </message>
    <message>
        <source>Captions</source>
        <translation>Beschriftungen</translation>
    </message>
    <message>
        <source>Editing</source>
        <translation>Bearbeiten</translation>
    </message>
</context>
<context>
    <name>MapHost</name>
    <message>
        <source>Central meridian %1° from %2</source>
        <translation>Mittelmeridian %1° aus %2</translation>
    </message>
    <message>
        <source>Cannot connect to %1: %2</source>
        <translation>Keine Verbindung zu %1: %2</translation>
    </message>
    <message>
        <source>Connection to %1 lost: %2; connecting again</source>
        <translation>Verbindung zu %1 verloren: %2; neuer Versuch</translation>
    </message>
    <message>
        <source>Connected to %1 again</source>
        <translation>Wieder mit %1 verbunden</translation>
    </message>
</context>
<context>
    <name>NetworkPlugin</name>
    <message>
        <source>Roads</source>
        <translation>Straßen</translation>
    </message>
    <message>
        <source>Detectors</source>
        <translation>Detektoren</translation>
    </message>
</context>
<context>
    <name>PluginHost</name>
    <message>
        <source>no plug-in file given</source>
        <translation>keine Plug-in-Datei angegeben</translation>
    </message>
</context>
<context>
    <name>RpcConnector</name>
    <message>
        <source>no answer within %1 s</source>
        <translation>keine Antwort innerhalb von %1 s</translation>
    </message>
</context>
<context>
    <name>SensorMeridian</name>
    <message>
        <source>No sensor list within %1 s; the central meridian stays at %2°</source>
        <translation>Keine Sensorliste innerhalb von %1 s; der Mittelmeridian bleibt bei %2°</translation>
    </message>
    <message>
        <source>The first sensor list, from %1, gives no position; the central meridian stays at %2°</source>
        <translation>Die erste Sensorliste, von %1, enthält keine Position; der Mittelmeridian bleibt bei %2°</translation>
    </message>
    <message>
        <source>Central meridian %1° from the sensor list of %2</source>
        <translation>Mittelmeridian %1° aus der Sensorliste von %2</translation>
    </message>
</context>
<context>
    <name>SensorTableModel</name>
    <message>
        <source>connected</source>
        <translation>verbunden</translation>
    </message>
    <message>
        <source>disconnected</source>
        <translation>getrennt</translation>
    </message>
    <message>
        <source>service lost</source>
        <translation>Dienst verloren</translation>
    </message>
    <message>
        <source>Position not reported yet</source>
        <translation>Noch keine Position gemeldet</translation>
    </message>
    <message>
        <source>%1, %2, radius %3 m</source>
        <translation>%1, %2, Radius %3 m</translation>
    </message>
    <message>
        <source>Not on the map</source>
        <translation>Nicht auf der Karte</translation>
    </message>
    <message>
        <source>Sensor</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Dienst</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Objects</source>
        <translation>Objekte</translation>
    </message>
</context>
<context>
    <name>SensorsPanel</name>
    <message>
        <source>Sensors</source>
        <translation>Sensoren</translation>
    </message>
    <message>
        <source>all sensors</source>
        <translation>alle Sensoren</translation>
    </message>
    <message>
        <source>Show only the sensor with this serial</source>
        <translation>Nur den Sensor mit dieser Seriennummer zeigen</translation>
    </message>
    <message>
        <source>Click a sensor to centre the map on it</source>
        <translation>Sensor anklicken, um die Karte auf ihn zu zentrieren</translation>
    </message>
</context>
<context>
    <name>VisibilityHint</name>
    <message>
        <source>Zoom in to %1 to see sensors</source>
        <translation>Bis Zoom %1 vergrößern, um Sensoren zu sehen</translation>
    </message>
    <message>
        <source>No sensor on screen; click one in the sensors panel</source>
        <translation>Kein Sensor im Bild; einen in der Sensorliste anklicken</translation>
    </message>
</context>
</TS>
