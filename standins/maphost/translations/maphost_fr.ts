<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>EditTracker</name>
    <message>
        <source>Editing %1: drag its handles, then click elsewhere to send the change</source>
        <translation>Modification de %1 : faites glisser ses poignées, puis cliquez ailleurs pour envoyer la modification</translation>
    </message>
    <message>
        <source>Edit of %1 ended without a change</source>
        <translation>Modification de %1 terminée sans changement</translation>
    </message>
    <message>
        <source>angle %1°</source>
        <translation>angle %1°</translation>
    </message>
    <message>
        <source>radius %1 m</source>
        <translation>rayon %1 m</translation>
    </message>
    <message>
        <source>position %1</source>
        <translation>position %1</translation>
    </message>
    <message>
        <source>Change of %1 sent (%2); waiting for the service</source>
        <translation>Modification de %1 envoyée (%2) ; en attente du service</translation>
    </message>
    <message>
        <source>The service took the change of %1; waiting for its report</source>
        <translation>Le service a accepté la modification de %1 ; en attente de son rapport</translation>
    </message>
    <message>
        <source>The service refused the change of %1: %2</source>
        <translation>Le service a refusé la modification de %1 : %2</translation>
    </message>
    <message>
        <source>The service reports %1 changed</source>
        <translation>Le service signale %1 modifié</translation>
    </message>
</context>
<context>
    <name>JsonRpcObject</name>
    <message>
        <source>closed by the service (code %1)</source>
        <translation>fermée par le service (code %1)</translation>
    </message>
    <message>
        <source>no answer to the WebSocket handshake within %1 s</source>
        <translation>pas de réponse à la poignée de main WebSocket en %1 s</translation>
    </message>
    <message>
        <source>the map fell behind by %1 messages</source>
        <translation>la carte a %1 messages de retard</translation>
    </message>
    <message>
        <source>no message and no answer to a ping for %1 s</source>
        <translation>aucun message ni réponse à un ping depuis %1 s</translation>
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
        <translation>Impossible de charger le plug-in :
%1</translation>
    </message>
    <message>
        <source>Lanes and zones of %1</source>
        <translation>Voies et zones de %1</translation>
    </message>
    <message>
        <source>No sensor on the map for %1</source>
        <translation>Aucun capteur sur la carte pour %1</translation>
    </message>
    <message>
        <source>Map fitted to the sensors</source>
        <translation>Carte ajustée aux capteurs</translation>
    </message>
    <message>
        <source>Load &amp;network...</source>
        <translation>Charger le &amp;réseau...</translation>
    </message>
    <message>
        <source>&amp;Unload network</source>
        <translation>&amp;Décharger le réseau</translation>
    </message>
    <message>
        <source>Load &amp;TS data...</source>
        <translation>Charger les données &amp;TS...</translation>
    </message>
    <message>
        <source>&amp;Clear all TS data</source>
        <translation>&amp;Effacer toutes les données TS</translation>
    </message>
    <message>
        <source>Clear TS data of a &amp;sensor...</source>
        <translation>Effacer les données TS d&apos;un &amp;capteur...</translation>
    </message>
    <message>
        <source>Save screens&amp;hot...</source>
        <translation>Enregistrer une ca&amp;pture d&apos;écran...</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>Zoom &amp;in</source>
        <translation>Zoom &amp;avant</translation>
    </message>
    <message>
        <source>Zoom &amp;out</source>
        <translation>Zoom a&amp;rrière</translation>
    </message>
    <message>
        <source>&amp;Home</source>
        <translation>Accue&amp;il</translation>
    </message>
    <message>
        <source>Back to the first view of the map, at its zoom</source>
        <translation>Revenir à la première vue de la carte, à son niveau de zoom</translation>
    </message>
    <message>
        <source>&amp;Settings...</source>
        <translation>&amp;Paramètres...</translation>
    </message>
    <message>
        <source>Show &amp;sectors</source>
        <translation>Afficher les &amp;secteurs</translation>
    </message>
    <message>
        <source>Show &amp;captions</source>
        <translation>Afficher les &amp;légendes</translation>
    </message>
    <message>
        <source>Allow &amp;editing</source>
        <translation>Autoriser la &amp;modification</translation>
    </message>
    <message>
        <source>Double-click a sector, drag its handles, click elsewhere to send the change</source>
        <translation>Double-cliquez sur un secteur, faites glisser ses poignées, cliquez ailleurs pour envoyer la modification</translation>
    </message>
    <message>
        <source>Sensor &amp;filter</source>
        <translation>&amp;Filtre de capteur</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>Pa&amp;use</translation>
    </message>
    <message>
        <source>&amp;Add service...</source>
        <translation>A&amp;jouter un service...</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>À &amp;propos</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Affichage</translation>
    </message>
    <message>
        <source>Sensors &amp;panel</source>
        <translation>&amp;Panneau des capteurs</translation>
    </message>
    <message>
        <source>&amp;Layers</source>
        <translation>&amp;Couches</translation>
    </message>
    <message>
        <source>&amp;Radar</source>
        <translation>&amp;Radar</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Aid&amp;e</translation>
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
        <translation>Services %1/%2</translation>
    </message>
    <message>
        <source>All services connected</source>
        <translation>Tous les services sont connectés</translation>
    </message>
    <message>
        <source>Not connected: %1</source>
        <translation>Non connecté : %1</translation>
    </message>
    <message>
        <source>Load network</source>
        <translation>Charger le réseau</translation>
    </message>
    <message>
        <source>Network files (*.json);;All files (*)</source>
        <translation>Fichiers de réseau (*.json);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Network: %1 roads, %2 detectors</source>
        <translation>Réseau : %1 routes, %2 détecteurs</translation>
    </message>
    <message>
        <source>Load TS data</source>
        <translation>Charger les données TS</translation>
    </message>
    <message>
        <source>TS data files (*.xml);;All files (*)</source>
        <translation>Fichiers de données TS (*.xml);;Tous les fichiers (*)</translation>
    </message>
    <message numerus="yes">
        <source>Loaded %n TS data file(s)</source>
        <translation>
            <numerusform>%n fichier de données TS chargé</numerusform>
            <numerusform>%n fichiers de données TS chargés</numerusform>
        </translation>
    </message>
    <message>
        <source>Not loaded (no sensor of the file on the map, or not readable): %1</source>
        <translation>Non chargé (aucun capteur du fichier sur la carte, ou illisible) : %1</translation>
    </message>
    <message>
        <source>Clear TS data</source>
        <translation>Effacer les données TS</translation>
    </message>
    <message>
        <source>Sensor serial:</source>
        <translation>Numéro de série du capteur :</translation>
    </message>
    <message>
        <source>Save screenshot</source>
        <translation>Enregistrer la capture d&apos;écran</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>Images PNG (*.png)</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>Impossible d&apos;écrire %1</translation>
    </message>
    <message>
        <source>Add service</source>
        <translation>Ajouter un service</translation>
    </message>
    <message>
        <source>Service URL:</source>
        <translation>URL du service :</translation>
    </message>
    <message>
        <source>Not a ws:// URL: %1</source>
        <translation>Pas une URL ws:// : %1</translation>
    </message>
    <message>
        <source>Radar plug-in %1
%2</source>
        <translation>Plug-in radar %1
%2</translation>
    </message>
    <message>
        <source>No plug-in loaded: %1</source>
        <translation>Aucun plug-in chargé : %1</translation>
    </message>
    <message>
        <source>About maphost</source>
        <translation>À propos de maphost</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>TS data...</source>
        <translation>Données TS...</translation>
    </message>
    <message>
        <source>Sectors</source>
        <translation>Secteurs</translation>
    </message>
    <message>
        <source>Captions</source>
        <translation>Légendes</translation>
    </message>
    <message>
        <source>Editing</source>
        <translation>Modification</translation>
    </message>
</context>
<context>
    <name>MapHost</name>
    <message>
        <source>Central meridian %1° from %2</source>
        <translation>Méridien central %1° d’après %2</translation>
    </message>
    <message>
        <source>Cannot connect to %1: %2</source>
        <translation>Connexion impossible à %1 : %2</translation>
    </message>
    <message>
        <source>Connection to %1 lost: %2; connecting again</source>
        <translation>Connexion à %1 perdue : %2 ; nouvelle tentative</translation>
    </message>
    <message>
        <source>Connected to %1 again</source>
        <translation>De nouveau connecté à %1</translation>
    </message>
</context>
<context>
    <name>NetworkPlugin</name>
    <message>
        <source>Roads</source>
        <translation>Routes</translation>
    </message>
    <message>
        <source>Detectors</source>
        <translation>Détecteurs</translation>
    </message>
</context>
<context>
    <name>PluginHost</name>
    <message>
        <source>no plug-in file given</source>
        <translation>aucun fichier de plug-in indiqué</translation>
    </message>
</context>
<context>
    <name>RpcConnector</name>
    <message>
        <source>no answer within %1 s</source>
        <translation>pas de réponse en %1 s</translation>
    </message>
</context>
<context>
    <name>SensorMeridian</name>
    <message>
        <source>No sensor list within %1 s; the central meridian stays at %2°</source>
        <translation>Pas de liste de capteurs en %1 s ; le méridien central reste à %2°</translation>
    </message>
    <message>
        <source>The first sensor list, from %1, gives no position; the central meridian stays at %2°</source>
        <translation>La première liste de capteurs, de %1, ne donne aucune position ; le méridien central reste à %2°</translation>
    </message>
    <message>
        <source>Central meridian %1° from the sensor list of %2</source>
        <translation>Méridien central %1° d’après la liste de capteurs de %2</translation>
    </message>
</context>
<context>
    <name>SensorTableModel</name>
    <message>
        <source>connected</source>
        <translation>connecté</translation>
    </message>
    <message>
        <source>disconnected</source>
        <translation>déconnecté</translation>
    </message>
    <message>
        <source>service lost</source>
        <translation>service perdu</translation>
    </message>
    <message>
        <source>Position not reported yet</source>
        <translation>Position pas encore signalée</translation>
    </message>
    <message>
        <source>%1, %2, radius %3 m</source>
        <translation>%1, %2, rayon %3 m</translation>
    </message>
    <message>
        <source>Not on the map</source>
        <translation>Pas sur la carte</translation>
    </message>
    <message>
        <source>Sensor</source>
        <translation>Capteur</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>State</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Objects</source>
        <translation>Objets</translation>
    </message>
</context>
<context>
    <name>SensorsPanel</name>
    <message>
        <source>Sensors</source>
        <translation>Capteurs</translation>
    </message>
    <message>
        <source>all sensors</source>
        <translation>tous les capteurs</translation>
    </message>
    <message>
        <source>Show only the sensor with this serial</source>
        <translation>N&apos;afficher que le capteur de ce numéro de série</translation>
    </message>
    <message>
        <source>Click a sensor to centre the map on it</source>
        <translation>Cliquez sur un capteur pour centrer la carte sur lui</translation>
    </message>
</context>
<context>
    <name>VisibilityHint</name>
    <message>
        <source>Zoom in to %1 to see sensors</source>
        <translation>Zoomez jusqu&apos;à %1 pour voir les capteurs</translation>
    </message>
    <message>
        <source>No sensor on screen; click one in the sensors panel</source>
        <translation>Aucun capteur à l&apos;écran ; cliquez sur l&apos;un d&apos;eux dans le panneau des capteurs</translation>
    </message>
</context>
</TS>
