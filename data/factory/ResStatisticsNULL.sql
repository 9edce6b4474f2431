-- Factory statistics template (installed as paraGroup/default/ResStatisticsNULL.db
-- and as ResStatisticsNULL.db in the install folder): an empty day file. A new
-- running file "ResStatistics.db" is always a copy of it.
BEGIN;
CREATE TABLE IF NOT EXISTS resstatistics (name TEXT PRIMARY KEY, value1 TEXT NOT NULL, value2 TEXT NOT NULL );
COMMIT;
