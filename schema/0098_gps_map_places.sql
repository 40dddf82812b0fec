-- Map texts the library lays out per view instead of the picture carrying them: whether it draws
-- a grid of degrees and minutes, and the named places (minutes of arc).
ALTER TABLE GpsMaps ADD Grid SMALLINT DEFAULT 0 NOT NULL;

CREATE TABLE GpsMapPlaces (
  MapId     INTEGER NOT NULL,
  PlaceNo   INTEGER NOT NULL,
  Latitude  DOUBLE PRECISION NOT NULL,
  Longitude DOUBLE PRECISION NOT NULL,
  Name      VARCHAR(256) NOT NULL,
  CONSTRAINT PK_GpsMapPlaces PRIMARY KEY (MapId, PlaceNo),
  CONSTRAINT FK_GpsMapPlaces_Map FOREIGN KEY (MapId) REFERENCES GpsMaps (IDs) ON DELETE CASCADE
);

ALTER SEQUENCE DBVersion RESTART WITH 98;
