-- Maps: a georeferenced raster image per row (corners in minutes of arc), stored as a pyramid
-- of 256-pixel PNG tiles (level 0 the image itself, each further level half the previous one).
-- The first map gets id 100, the map a car without a chosen map is shown on.
CREATE SEQUENCE GpsMapsIdGen;
ALTER SEQUENCE GpsMapsIdGen RESTART WITH 99;

CREATE TABLE GpsMaps (
  IDs    INTEGER NOT NULL,
  Name   VARCHAR(256),
  Format INTEGER DEFAULT 1 NOT NULL,
  Width  INTEGER NOT NULL,
  Height INTEGER NOT NULL,
  West   DOUBLE PRECISION NOT NULL,
  East   DOUBLE PRECISION NOT NULL,
  North  DOUBLE PRECISION NOT NULL,
  South  DOUBLE PRECISION NOT NULL,
  Scales VARCHAR(1000),
  Levels INTEGER DEFAULT 1 NOT NULL,
  CONSTRAINT PK_GpsMaps PRIMARY KEY (IDs)
);

CREATE TABLE GpsMapTiles (
  MapId INTEGER NOT NULL,
  Lvl   SMALLINT NOT NULL,
  RowNo INTEGER NOT NULL,
  ColNo INTEGER NOT NULL,
  Png   BLOB SUB_TYPE BINARY NOT NULL,
  CONSTRAINT PK_GpsMapTiles PRIMARY KEY (MapId, Lvl, RowNo, ColNo),
  CONSTRAINT FK_GpsMapTiles_Map FOREIGN KEY (MapId) REFERENCES GpsMaps (IDs) ON DELETE CASCADE
);

SET TERM ^ ;
CREATE TRIGGER GpsMaps_Version FOR GpsMaps AFTER INSERT OR UPDATE OR DELETE AS
  DECLARE v BIGINT;
BEGIN
  v = GEN_ID(GEN_GPSMAPS_TABLE_DATA_VERSION, 1);
END^
SET TERM ; ^

ALTER SEQUENCE DBVersion RESTART WITH 65;
