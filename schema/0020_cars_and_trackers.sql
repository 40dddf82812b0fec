-- Cars, their trackers (Devices), the trackers' parameters, link statistics and firmware images.
-- Deleting a car deletes its trackers; deleting a tracker deletes its parameters, statistics,
-- firmware image and calibration rows (cascading foreign keys), and a deleted car's own
-- settings in CarParams go with it (trigger), so no row is left pointing at nothing.
CREATE SEQUENCE CarIdGen;
CREATE SEQUENCE DeviceIdGen;
CREATE SEQUENCE DeviceParamsIdGen;
CREATE SEQUENCE DeviceNetStatsGen;

CREATE TABLE Cars (
  IDs    INTEGER NOT NULL,
  Name   VARCHAR(256),
  Number VARCHAR(256),
  CONSTRAINT PK_Cars PRIMARY KEY (IDs)
);

CREATE INDEX IX_Cars_Name ON Cars (Name);

CREATE TABLE Devices (
  IDs        INTEGER NOT NULL,
  CarId      INTEGER NOT NULL,
  Name       VARCHAR(256),
  DeviceType INTEGER DEFAULT 1 NOT NULL,
  CONSTRAINT PK_Devices PRIMARY KEY (IDs),
  CONSTRAINT FK_Devices_Car FOREIGN KEY (CarId) REFERENCES Cars (IDs) ON DELETE CASCADE
);

CREATE TABLE DeviceParams (
  IDs        INTEGER NOT NULL,
  DeviceId   INTEGER NOT NULL,
  ParamIdx   INTEGER NOT NULL,
  ParamValue VARCHAR(256),
  CONSTRAINT PK_DeviceParams PRIMARY KEY (IDs),
  CONSTRAINT UQ_DeviceParams UNIQUE (DeviceId, ParamIdx),
  CONSTRAINT FK_DeviceParams_Device FOREIGN KEY (DeviceId) REFERENCES Devices (IDs) ON DELETE CASCADE
);

CREATE INDEX IX_DeviceParams_Idx ON DeviceParams (ParamIdx);

CREATE TABLE DeviceNetStats (
  IDs         INTEGER NOT NULL,
  DeviceId    INTEGER NOT NULL,
  Firmware    INTEGER,
  IsOnline    INTEGER,
  RecvBytes   INTEGER,
  SendBytes   INTEGER,
  RecvPackets INTEGER,
  SendPackets INTEGER,
  LastConnect TIMESTAMP,
  LastData    TIMESTAMP,
  Balance     VARCHAR(256),
  BalanceDate TIMESTAMP,
  PhoneNumber VARCHAR(256),
  CONSTRAINT PK_DeviceNetStats PRIMARY KEY (IDs),
  CONSTRAINT UQ_DeviceNetStats UNIQUE (DeviceId),
  CONSTRAINT FK_DeviceNetStats_Device FOREIGN KEY (DeviceId) REFERENCES Devices (IDs) ON DELETE CASCADE
);

CREATE TABLE Firmwares (
  TorvelId INTEGER NOT NULL,
  FwData   BLOB SUB_TYPE BINARY,
  CONSTRAINT PK_Firmwares PRIMARY KEY (TorvelId),
  CONSTRAINT FK_Firmwares_Device FOREIGN KEY (TorvelId) REFERENCES Devices (IDs) ON DELETE CASCADE
);

SET TERM ^ ;

-- The car list, its trackers and their parameters (replication servers) make up what the
-- desktop windows show as "cars": any change moves the cars version.
CREATE TRIGGER TR_Cars_Version FOR Cars
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
DECLARE v BIGINT;
BEGIN
  v = GEN_ID(GEN_CARS_TABLE_DATA_VERSION, 1);
END^

CREATE TRIGGER TR_Cars_Params FOR Cars
ACTIVE AFTER DELETE POSITION 1
AS
BEGIN
  DELETE FROM CarParams WHERE CarId = OLD.IDs;
END^

CREATE TRIGGER TR_Devices_Version FOR Devices
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
DECLARE v BIGINT;
BEGIN
  v = GEN_ID(GEN_CARS_TABLE_DATA_VERSION, 1);
END^

CREATE TRIGGER TR_DeviceParams_Version FOR DeviceParams
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
DECLARE v BIGINT;
BEGIN
  v = GEN_ID(GEN_CARS_TABLE_DATA_VERSION, 1);
END^

-- Link statistics are the trackers' state.
CREATE TRIGGER TR_DeviceNetStats_Version FOR DeviceNetStats
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
DECLARE v BIGINT;
BEGIN
  v = GEN_ID(GEN_STATE_DATA_VERSION, 1);
END^

SET TERM ; ^

ALTER SEQUENCE DBVersion RESTART WITH 20;
