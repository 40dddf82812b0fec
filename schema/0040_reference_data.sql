-- Reference data: sites and their folders, routes with their sites, travel sheets, time
-- schemes, car tasks and speed-limit lines.
CREATE SEQUENCE SitesIdGen;
CREATE SEQUENCE TravelsIdGen;
CREATE SEQUENCE TravelsDetailIdGen;
CREATE SEQUENCE TravelSheetsIdGen;
CREATE SEQUENCE TimeSchemesIdGen;
CREATE SEQUENCE TasksIdGen;
CREATE SEQUENCE SpeedLimitsGen;

-- A folder is a row with IsDirectory = 1; RootId 0 is the top level, which has no row.
CREATE TABLE Sites (
  IDs         INTEGER NOT NULL,
  Name        VARCHAR(256),
  RootId      INTEGER DEFAULT 0 NOT NULL,
  Longitude   DOUBLE PRECISION,
  Latitude    DOUBLE PRECISION,
  Radius      DOUBLE PRECISION,
  IsDirectory INTEGER DEFAULT 0 NOT NULL,
  CONSTRAINT PK_Sites PRIMARY KEY (IDs)
);
CREATE INDEX IX_Sites_Root ON Sites (RootId);

CREATE TABLE Travels (
  IDs         INTEGER NOT NULL,
  Name        VARCHAR(256),
  IsDirectory INTEGER DEFAULT 0 NOT NULL,
  OwnerDirId  INTEGER DEFAULT 0 NOT NULL,
  MapId       INTEGER DEFAULT -1,
  CONSTRAINT PK_Travels PRIMARY KEY (IDs)
);
CREATE INDEX IX_Travels_Owner ON Travels (OwnerDirId);

-- The sites of a route in route order (Num from 0). A row goes with its route and with its site.
CREATE TABLE TravelsDetail (
  IDs      INTEGER NOT NULL,
  TravelId INTEGER NOT NULL,
  SiteId   INTEGER NOT NULL,
  Num      INTEGER NOT NULL,
  CONSTRAINT PK_TravelsDetail PRIMARY KEY (IDs),
  CONSTRAINT FK_TravelsDetail_Travel FOREIGN KEY (TravelId) REFERENCES Travels (IDs) ON DELETE CASCADE,
  CONSTRAINT FK_TravelsDetail_Site FOREIGN KEY (SiteId) REFERENCES Sites (IDs) ON DELETE CASCADE
);
CREATE INDEX IX_TravelsDetail_Travel ON TravelsDetail (TravelId, Num);

CREATE TABLE TravelSheets (
  IDs      INTEGER NOT NULL,
  Name     VARCHAR(256),
  FromDate TIMESTAMP,
  ToDate   TIMESTAMP,
  CarId    INTEGER,
  TravelId INTEGER,
  CONSTRAINT PK_TravelSheets PRIMARY KEY (IDs)
);
CREATE INDEX IX_TravelSheets_Car ON TravelSheets (CarId, FromDate);

CREATE TABLE TimeSchemes (
  IDs       INTEGER NOT NULL,
  CarId     INTEGER NOT NULL,
  BeginTime TIMESTAMP,
  CONSTRAINT PK_TimeSchemes PRIMARY KEY (IDs)
);
CREATE INDEX IX_TimeSchemes_Car ON TimeSchemes (CarId, BeginTime);

CREATE TABLE Tasks (
  IDs        INTEGER NOT NULL,
  CarId      INTEGER,
  TaskName   VARCHAR(256),
  ValidFrom  TIMESTAMP,
  ValidTo    TIMESTAMP,
  Latitude   DOUBLE PRECISION,
  Longitude  DOUBLE PRECISION,
  Latitude2  DOUBLE PRECISION,
  Longitude2 DOUBLE PRECISION,
  Latitude3  DOUBLE PRECISION,
  Longitude3 DOUBLE PRECISION,
  Latitude4  DOUBLE PRECISION,
  Longitude4 DOUBLE PRECISION,
  CONSTRAINT PK_Tasks PRIMARY KEY (IDs)
);
CREATE INDEX IX_Tasks_Car ON Tasks (CarId, ValidFrom);

-- Points: a comma text of numbers, at most 30000 characters (the code keeps that limit); a
-- text BLOB because a UTF8 attachment cannot pass a VARCHAR parameter that long.
CREATE TABLE SpeedLimits (
  IDs      INTEGER NOT NULL,
  Descript VARCHAR(256),
  MaxSpeed DOUBLE PRECISION,
  Points   BLOB SUB_TYPE TEXT CHARACTER SET ASCII,
  CONSTRAINT PK_SpeedLimits PRIMARY KEY (IDs)
);

ALTER SEQUENCE DBVersion RESTART WITH 40;
