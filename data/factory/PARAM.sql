-- Factory parameter database (installed as paraGroup/default/PARAM.db).
-- sysparam: the settings record as JSON in the row "paramsjson". Only the
-- parameter-lock password (salted hash of the factory password) and the
-- settings whose factory value is not what a missing key gives are listed;
-- every other setting takes its fall-back when the record is loaded.
-- cameraparam: the ROI sets, one row per camera, created on first use.
BEGIN;
CREATE TABLE sysparam (name TEXT PRIMARY KEY NOT NULL, value TEXT);
CREATE TABLE cameraparam (name TEXT PRIMARY KEY NOT NULL, value TEXT);
INSERT INTO sysparam VALUES('paramsjson', '{
    "accuracy": 5,
    "zoomLayers": 5,
    "password": "pbkdf2:4096:88bdf8d5b1158754:2569bb75a2a7884a9cb1c93a398ff1fa60f76b52f1ef0f2f31c4642a5e49ab84"
}
');
COMMIT;
