<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>RadarItem</name>
    <message>
        <source>angle=%1
azimuth=%2
radius=%3</source>
        <translation>angle=%1
azimut=%2
rayon=%3</translation>
    </message>
</context>
<context>
    <name>RadarLog</name>
    <message numerus="yes">
        <source>%1 (and %n more like it left out)</source>
        <translation>
            <numerusform>%1 (et %n autre ligne semblable omise)</numerusform>
            <numerusform>%1 (et %n autres lignes semblables omises)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RadarPlugin</name>
    <message>
        <source>Setting &apos;%1&apos; is not a whole number (&apos;%2&apos;); %3 is used</source>
        <translation>Le réglage &apos;%1&apos; n&apos;est pas un nombre entier (&apos;%2&apos;) ; %3 est utilisé</translation>
    </message>
    <message>
        <source>Setting &apos;%1&apos; is outside %2 to %3 (%4); %5 is used</source>
        <translation>Le réglage &apos;%1&apos; est hors de %2 à %3 (%4) ; %5 est utilisé</translation>
    </message>
    <message>
        <source>null &apos;view&apos; object</source>
        <translation>objet &apos;view&apos; nul</translation>
    </message>
    <message>
        <source>Radars</source>
        <translation>Radars</translation>
    </message>
    <message>
        <source>Adding layer &apos;%1&apos; failed</source>
        <translation>Échec de l&apos;ajout de la couche &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Add new sensors object</source>
        <translation>Ajout d&apos;un nouvel objet de capteurs</translation>
    </message>
    <message>
        <source>null object for rpc</source>
        <translation>objet nul pour le RPC</translation>
    </message>
    <message>
        <source>Invalid RPC object type %1. Must be %2</source>
        <translation>Type d&apos;objet RPC %1 invalide. Type attendu : %2</translation>
    </message>
    <message>
        <source>Error &apos;findItemByName&apos; metacall</source>
        <translation>Erreur du méta-appel &apos;findItemByName&apos;</translation>
    </message>
    <message>
        <source>Unknown detector %1</source>
        <translation>Détecteur %1 inconnu</translation>
    </message>
    <message>
        <source>Pulse detector %1 from object %2</source>
        <translation>Clignotement du détecteur %1 pour l&apos;objet %2</translation>
    </message>
    <message>
        <source>Error &apos;pulseItem&apos; metacall</source>
        <translation>Erreur du méta-appel &apos;pulseItem&apos;</translation>
    </message>
    <message>
        <source>No radar %1</source>
        <translation>Aucun radar %1</translation>
    </message>
    <message>
        <source>No map view for the outlines of radar %1</source>
        <translation>Aucune vue de carte pour les contours du radar %1</translation>
    </message>
    <message>
        <source>TS data file %1 refused: %2</source>
        <translation>Fichier de données TS %1 refusé : %2</translation>
    </message>
    <message>
        <source>it declares entities (line %1)</source>
        <translation>il déclare des entités (ligne %1)</translation>
    </message>
    <message>
        <source>elements are nested deeper than %1 (line %2)</source>
        <translation>des éléments sont imbriqués sur plus de %1 niveaux (ligne %2)</translation>
    </message>
    <message>
        <source>not well-formed XML: %1 (line %2, column %3)</source>
        <translation>XML mal formé : %1 (ligne %2, colonne %3)</translation>
    </message>
    <message>
        <source>it is larger than %1 bytes</source>
        <translation>il dépasse %1 octets</translation>
    </message>
    <message>
        <source>it has no lane</source>
        <translation>il n&apos;a aucune voie</translation>
    </message>
    <message>
        <source>none of its sensors is on the map</source>
        <translation>aucun de ses capteurs n&apos;est sur la carte</translation>
    </message>
    <message>
        <source>a point of lane %1 is unreadable</source>
        <translation>un point de la voie %1 est illisible</translation>
    </message>
    <message>
        <source>the width of lane %1 is unreadable</source>
        <translation>la largeur de la voie %1 est illisible</translation>
    </message>
    <message>
        <source>the width of zone %1 is unreadable</source>
        <translation>la largeur de la zone %1 est illisible</translation>
    </message>
    <message>
        <source>a point of zone %1 is unreadable</source>
        <translation>un point de la zone %1 est illisible</translation>
    </message>
    <message>
        <source>%1 new objects refused: the map shows at most %2 object markers</source>
        <translation>%1 nouveaux objets refusés : la carte montre au plus %2 marqueurs d’objet</translation>
    </message>
    <message>
        <source>lane %1 lies off the map</source>
        <translation>la voie %1 est hors de la carte</translation>
    </message>
    <message>
        <source>zone %1 lies off the map</source>
        <translation>la zone %1 est hors de la carte</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings for &apos;radars&apos; plugin</source>
        <translation>Paramètres du module &apos;radars&apos;</translation>
    </message>
    <message>
        <source>show sectors of view</source>
        <translation>afficher les secteurs de vue</translation>
    </message>
    <message>
        <source>show objects caption</source>
        <translation>afficher les légendes des objets</translation>
    </message>
    <message>
        <source>Zoom for visibility:</source>
        <translation>Zoom de visibilité :</translation>
    </message>
    <message>
        <source>Logging level:</source>
        <translation>Niveau de journalisation :</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Erreurs</translation>
    </message>
    <message>
        <source>Warnings</source>
        <translation>Avertissements</translation>
    </message>
    <message>
        <source>Informations</source>
        <translation>Informations</translation>
    </message>
</context>
<context>
    <name>SmAdapter</name>
    <message>
        <source>Destroy</source>
        <translation>Destruction</translation>
    </message>
    <message>
        <source>Metacall error for method &apos;isConnected&apos;</source>
        <translation>Erreur de méta-appel pour la méthode &apos;isConnected&apos;</translation>
    </message>
    <message>
        <source>Metacall error for method &apos;postCommand&apos;</source>
        <translation>Erreur de méta-appel pour la méthode &apos;postCommand&apos;</translation>
    </message>
    <message>
        <source>Metacall error for method &apos;subscribe&apos;</source>
        <translation>Erreur de méta-appel pour la méthode &apos;subscribe&apos;</translation>
    </message>
    <message>
        <source>Metacall error for method &apos;unsubscribe&apos;</source>
        <translation>Erreur de méta-appel pour la méthode &apos;unsubscribe&apos;</translation>
    </message>
    <message>
        <source>RPC object connected</source>
        <translation>Objet RPC connecté</translation>
    </message>
    <message>
        <source>RPC object disconnected</source>
        <translation>Objet RPC déconnecté</translation>
    </message>
    <message>
        <source>Starting events listening</source>
        <translation>Début de l&apos;écoute des événements</translation>
    </message>
    <message>
        <source>Stopping events listening</source>
        <translation>Fin de l&apos;écoute des événements</translation>
    </message>
    <message>
        <source>Empty serial in sensor</source>
        <translation>Numéro de série vide dans le capteur</translation>
    </message>
    <message>
        <source>Sensor %1 disconnected</source>
        <translation>Capteur %1 déconnecté</translation>
    </message>
    <message>
        <source>invalid object id from %1</source>
        <translation>Identifiant d&apos;objet invalide de %1</translation>
    </message>
    <message>
        <source>invalid object &apos;x&apos; from %1</source>
        <translation>Valeur d&apos;objet &apos;x&apos; invalide de %1</translation>
    </message>
    <message>
        <source>invalid object &apos;y&apos; from %1</source>
        <translation>Valeur d&apos;objet &apos;y&apos; invalide de %1</translation>
    </message>
    <message>
        <source>invalid object &apos;heading&apos; from %1</source>
        <translation>Valeur d&apos;objet &apos;heading&apos; invalide de %1</translation>
    </message>
    <message>
        <source>invalid object &apos;length&apos; from %1</source>
        <translation>Valeur d&apos;objet &apos;length&apos; invalide de %1</translation>
    </message>
    <message>
        <source>invalid object &apos;speed&apos; from %1</source>
        <translation>Valeur d&apos;objet &apos;speed&apos; invalide de %1</translation>
    </message>
    <message>
        <source>Metacall error for method JsonRpcResponse::answer</source>
        <translation>Erreur de méta-appel pour la méthode JsonRpcResponse::answer</translation>
    </message>
    <message>
        <source>Serial too long in %1 (%2 characters)</source>
        <translation>Numéro de série trop long dans %1 (%2 caractères)</translation>
    </message>
    <message>
        <source>Sensor %1 refused: %2 sensors are waiting for a position</source>
        <translation>Capteur %1 refusé : %2 capteurs attendent une position</translation>
    </message>
    <message>
        <source>Sensor %1 refused: a connection holds at most %2 sensors</source>
        <translation>Capteur %1 refusé : une connexion garde au plus %2 capteurs</translation>
    </message>
    <message>
        <source>The sensor list answer holds no list</source>
        <translation>La réponse à la liste des capteurs ne contient aucune liste</translation>
    </message>
    <message>
        <source>%1 new objects from %2 refused: a sensor holds at most %3</source>
        <translation>%1 nouveaux objets de %2 refusés : un capteur en garde au plus %3</translation>
    </message>
</context>
</TS>
