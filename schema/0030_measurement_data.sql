-- Measurement data: the stored series (DataSessions), their points in ten tables chosen by the
-- car id (DeviceData_0 .. DeviceData_9, table = |car id mod 10|), the archive of points
-- (ArcDeviceData) and the car events (CarEvents).
--
-- Points are stored as scaled integers (see Device::ColumnScale); a NULL column reads back as
-- the value's default, so no column needs a database default. ArcDeviceData lists its columns in
-- exactly the order of DeviceData_<n>: the archive moves copy rows with "select *".
-- Deleting a car deletes its series; deleting a series deletes its points (current and
-- archived) and its events (cascading foreign keys).
CREATE SEQUENCE DataSessionIdGen;
CREATE SEQUENCE DeviceDataIdGen;
CREATE SEQUENCE CarEventIdGen;

CREATE TABLE DataSessions (
  IDs         INTEGER NOT NULL,
  DeviceId    INTEGER NOT NULL,
  CarId       INTEGER NOT NULL,
  FirstDate   TIMESTAMP,
  LastDate    TIMESTAMP,
  RecvDate    TIMESTAMP,
  LastChanged TIMESTAMP,
  ArcTime     TIMESTAMP,
  CONSTRAINT PK_DataSessions PRIMARY KEY (IDs),
  CONSTRAINT FK_DataSessions_Car FOREIGN KEY (CarId) REFERENCES Cars (IDs) ON DELETE CASCADE
);

CREATE INDEX IX_DataSessions_CarFirst ON DataSessions (CarId, FirstDate);
CREATE INDEX IX_DataSessions_CarLast ON DataSessions (CarId, LastDate);
CREATE INDEX IX_DataSessions_LastChanged ON DataSessions (LastChanged);

CREATE TABLE DeviceData_0 (
  IDs           INTEGER NOT NULL,
  CarId         INTEGER NOT NULL,
  SessionId     INTEGER NOT NULL,
  MeasureTime   TIMESTAMP NOT NULL,
  RecvDate      TIMESTAMP,
  Path          DOUBLE PRECISION,
  Engine        SMALLINT,
  TimePeriod    INTEGER,
  GasLevel      INTEGER,
  RawLevel1     INTEGER,
  GasLevel2     INTEGER,
  RawLevel2     INTEGER,
  Temperature   INTEGER,
  Latitude      INTEGER,
  Longitude     INTEGER,
  Height        INTEGER,
  HDOP          INTEGER,
  Sattelites    INTEGER,
  GasLeading    INTEGER,
  Tachograph    INTEGER,
  FuelRate      INTEGER,
  RawPath       DOUBLE PRECISION,
  RawGasLeading INTEGER,
  RawTachPulses INTEGER,
  RawFuelRate   INTEGER,
  RawAInput1    INTEGER,
  CONSTRAINT PK_DeviceData_0 PRIMARY KEY (IDs),
  CONSTRAINT FK_DeviceData_0_Session FOREIGN KEY (SessionId) REFERENCES DataSessions (IDs) ON DELETE CASCADE
);
CREATE INDEX idxDeviceDataCarAndTime_0 ON DeviceData_0 (CarId, MeasureTime);
-- Named by the plan hint of the newest-points-before-a-moment query.
CREATE DESCENDING INDEX idxDeviceDataDescCarAndTime_0 ON DeviceData_0 (CarId, MeasureTime);

CREATE TABLE DeviceData_1 (
  IDs           INTEGER NOT NULL,
  CarId         INTEGER NOT NULL,
  SessionId     INTEGER NOT NULL,
  MeasureTime   TIMESTAMP NOT NULL,
  RecvDate      TIMESTAMP,
  Path          DOUBLE PRECISION,
  Engine        SMALLINT,
  TimePeriod    INTEGER,
  GasLevel      INTEGER,
  RawLevel1     INTEGER,
  GasLevel2     INTEGER,
  RawLevel2     INTEGER,
  Temperature   INTEGER,
  Latitude      INTEGER,
  Longitude     INTEGER,
  Height        INTEGER,
  HDOP          INTEGER,
  Sattelites    INTEGER,
  GasLeading    INTEGER,
  Tachograph    INTEGER,
  FuelRate      INTEGER,
  RawPath       DOUBLE PRECISION,
  RawGasLeading INTEGER,
  RawTachPulses INTEGER,
  RawFuelRate   INTEGER,
  RawAInput1    INTEGER,
  CONSTRAINT PK_DeviceData_1 PRIMARY KEY (IDs),
  CONSTRAINT FK_DeviceData_1_Session FOREIGN KEY (SessionId) REFERENCES DataSessions (IDs) ON DELETE CASCADE
);
CREATE INDEX idxDeviceDataCarAndTime_1 ON DeviceData_1 (CarId, MeasureTime);
-- Named by the plan hint of the newest-points-before-a-moment query.
CREATE DESCENDING INDEX idxDeviceDataDescCarAndTime_1 ON DeviceData_1 (CarId, MeasureTime);

CREATE TABLE DeviceData_2 (
  IDs           INTEGER NOT NULL,
  CarId         INTEGER NOT NULL,
  SessionId     INTEGER NOT NULL,
  MeasureTime   TIMESTAMP NOT NULL,
  RecvDate      TIMESTAMP,
  Path          DOUBLE PRECISION,
  Engine        SMALLINT,
  TimePeriod    INTEGER,
  GasLevel      INTEGER,
  RawLevel1     INTEGER,
  GasLevel2     INTEGER,
  RawLevel2     INTEGER,
  Temperature   INTEGER,
  Latitude      INTEGER,
  Longitude     INTEGER,
  Height        INTEGER,
  HDOP          INTEGER,
  Sattelites    INTEGER,
  GasLeading    INTEGER,
  Tachograph    INTEGER,
  FuelRate      INTEGER,
  RawPath       DOUBLE PRECISION,
  RawGasLeading INTEGER,
  RawTachPulses INTEGER,
  RawFuelRate   INTEGER,
  RawAInput1    INTEGER,
  CONSTRAINT PK_DeviceData_2 PRIMARY KEY (IDs),
  CONSTRAINT FK_DeviceData_2_Session FOREIGN KEY (SessionId) REFERENCES DataSessions (IDs) ON DELETE CASCADE
);
CREATE INDEX idxDeviceDataCarAndTime_2 ON DeviceData_2 (CarId, MeasureTime);
-- Named by the plan hint of the newest-points-before-a-moment query.
CREATE DESCENDING INDEX idxDeviceDataDescCarAndTime_2 ON DeviceData_2 (CarId, MeasureTime);

CREATE TABLE DeviceData_3 (
  IDs           INTEGER NOT NULL,
  CarId         INTEGER NOT NULL,
  SessionId     INTEGER NOT NULL,
  MeasureTime   TIMESTAMP NOT NULL,
  RecvDate      TIMESTAMP,
  Path          DOUBLE PRECISION,
  Engine        SMALLINT,
  TimePeriod    INTEGER,
  GasLevel      INTEGER,
  RawLevel1     INTEGER,
  GasLevel2     INTEGER,
  RawLevel2     INTEGER,
  Temperature   INTEGER,
  Latitude      INTEGER,
  Longitude     INTEGER,
  Height        INTEGER,
  HDOP          INTEGER,
  Sattelites    INTEGER,
  GasLeading    INTEGER,
  Tachograph    INTEGER,
  FuelRate      INTEGER,
  RawPath       DOUBLE PRECISION,
  RawGasLeading INTEGER,
  RawTachPulses INTEGER,
  RawFuelRate   INTEGER,
  RawAInput1    INTEGER,
  CONSTRAINT PK_DeviceData_3 PRIMARY KEY (IDs),
  CONSTRAINT FK_DeviceData_3_Session FOREIGN KEY (SessionId) REFERENCES DataSessions (IDs) ON DELETE CASCADE
);
CREATE INDEX idxDeviceDataCarAndTime_3 ON DeviceData_3 (CarId, MeasureTime);
-- Named by the plan hint of the newest-points-before-a-moment query.
CREATE DESCENDING INDEX idxDeviceDataDescCarAndTime_3 ON DeviceData_3 (CarId, MeasureTime);

CREATE TABLE DeviceData_4 (
  IDs           INTEGER NOT NULL,
  CarId         INTEGER NOT NULL,
  SessionId     INTEGER NOT NULL,
  MeasureTime   TIMESTAMP NOT NULL,
  RecvDate      TIMESTAMP,
  Path          DOUBLE PRECISION,
  Engine        SMALLINT,
  TimePeriod    INTEGER,
  GasLevel      INTEGER,
  RawLevel1     INTEGER,
  GasLevel2     INTEGER,
  RawLevel2     INTEGER,
  Temperature   INTEGER,
  Latitude      INTEGER,
  Longitude     INTEGER,
  Height        INTEGER,
  HDOP          INTEGER,
  Sattelites    INTEGER,
  GasLeading    INTEGER,
  Tachograph    INTEGER,
  FuelRate      INTEGER,
  RawPath       DOUBLE PRECISION,
  RawGasLeading INTEGER,
  RawTachPulses INTEGER,
  RawFuelRate   INTEGER,
  RawAInput1    INTEGER,
  CONSTRAINT PK_DeviceData_4 PRIMARY KEY (IDs),
  CONSTRAINT FK_DeviceData_4_Session FOREIGN KEY (SessionId) REFERENCES DataSessions (IDs) ON DELETE CASCADE
);
CREATE INDEX idxDeviceDataCarAndTime_4 ON DeviceData_4 (CarId, MeasureTime);
-- Named by the plan hint of the newest-points-before-a-moment query.
CREATE DESCENDING INDEX idxDeviceDataDescCarAndTime_4 ON DeviceData_4 (CarId, MeasureTime);

CREATE TABLE DeviceData_5 (
  IDs           INTEGER NOT NULL,
  CarId         INTEGER NOT NULL,
  SessionId     INTEGER NOT NULL,
  MeasureTime   TIMESTAMP NOT NULL,
  RecvDate      TIMESTAMP,
  Path          DOUBLE PRECISION,
  Engine        SMALLINT,
  TimePeriod    INTEGER,
  GasLevel      INTEGER,
  RawLevel1     INTEGER,
  GasLevel2     INTEGER,
  RawLevel2     INTEGER,
  Temperature   INTEGER,
  Latitude      INTEGER,
  Longitude     INTEGER,
  Height        INTEGER,
  HDOP          INTEGER,
  Sattelites    INTEGER,
  GasLeading    INTEGER,
  Tachograph    INTEGER,
  FuelRate      INTEGER,
  RawPath       DOUBLE PRECISION,
  RawGasLeading INTEGER,
  RawTachPulses INTEGER,
  RawFuelRate   INTEGER,
  RawAInput1    INTEGER,
  CONSTRAINT PK_DeviceData_5 PRIMARY KEY (IDs),
  CONSTRAINT FK_DeviceData_5_Session FOREIGN KEY (SessionId) REFERENCES DataSessions (IDs) ON DELETE CASCADE
);
CREATE INDEX idxDeviceDataCarAndTime_5 ON DeviceData_5 (CarId, MeasureTime);
-- Named by the plan hint of the newest-points-before-a-moment query.
CREATE DESCENDING INDEX idxDeviceDataDescCarAndTime_5 ON DeviceData_5 (CarId, MeasureTime);

CREATE TABLE DeviceData_6 (
  IDs           INTEGER NOT NULL,
  CarId         INTEGER NOT NULL,
  SessionId     INTEGER NOT NULL,
  MeasureTime   TIMESTAMP NOT NULL,
  RecvDate      TIMESTAMP,
  Path          DOUBLE PRECISION,
  Engine        SMALLINT,
  TimePeriod    INTEGER,
  GasLevel      INTEGER,
  RawLevel1     INTEGER,
  GasLevel2     INTEGER,
  RawLevel2     INTEGER,
  Temperature   INTEGER,
  Latitude      INTEGER,
  Longitude     INTEGER,
  Height        INTEGER,
  HDOP          INTEGER,
  Sattelites    INTEGER,
  GasLeading    INTEGER,
  Tachograph    INTEGER,
  FuelRate      INTEGER,
  RawPath       DOUBLE PRECISION,
  RawGasLeading INTEGER,
  RawTachPulses INTEGER,
  RawFuelRate   INTEGER,
  RawAInput1    INTEGER,
  CONSTRAINT PK_DeviceData_6 PRIMARY KEY (IDs),
  CONSTRAINT FK_DeviceData_6_Session FOREIGN KEY (SessionId) REFERENCES DataSessions (IDs) ON DELETE CASCADE
);
CREATE INDEX idxDeviceDataCarAndTime_6 ON DeviceData_6 (CarId, MeasureTime);
-- Named by the plan hint of the newest-points-before-a-moment query.
CREATE DESCENDING INDEX idxDeviceDataDescCarAndTime_6 ON DeviceData_6 (CarId, MeasureTime);

CREATE TABLE DeviceData_7 (
  IDs           INTEGER NOT NULL,
  CarId         INTEGER NOT NULL,
  SessionId     INTEGER NOT NULL,
  MeasureTime   TIMESTAMP NOT NULL,
  RecvDate      TIMESTAMP,
  Path          DOUBLE PRECISION,
  Engine        SMALLINT,
  TimePeriod    INTEGER,
  GasLevel      INTEGER,
  RawLevel1     INTEGER,
  GasLevel2     INTEGER,
  RawLevel2     INTEGER,
  Temperature   INTEGER,
  Latitude      INTEGER,
  Longitude     INTEGER,
  Height        INTEGER,
  HDOP          INTEGER,
  Sattelites    INTEGER,
  GasLeading    INTEGER,
  Tachograph    INTEGER,
  FuelRate      INTEGER,
  RawPath       DOUBLE PRECISION,
  RawGasLeading INTEGER,
  RawTachPulses INTEGER,
  RawFuelRate   INTEGER,
  RawAInput1    INTEGER,
  CONSTRAINT PK_DeviceData_7 PRIMARY KEY (IDs),
  CONSTRAINT FK_DeviceData_7_Session FOREIGN KEY (SessionId) REFERENCES DataSessions (IDs) ON DELETE CASCADE
);
CREATE INDEX idxDeviceDataCarAndTime_7 ON DeviceData_7 (CarId, MeasureTime);
-- Named by the plan hint of the newest-points-before-a-moment query.
CREATE DESCENDING INDEX idxDeviceDataDescCarAndTime_7 ON DeviceData_7 (CarId, MeasureTime);

CREATE TABLE DeviceData_8 (
  IDs           INTEGER NOT NULL,
  CarId         INTEGER NOT NULL,
  SessionId     INTEGER NOT NULL,
  MeasureTime   TIMESTAMP NOT NULL,
  RecvDate      TIMESTAMP,
  Path          DOUBLE PRECISION,
  Engine        SMALLINT,
  TimePeriod    INTEGER,
  GasLevel      INTEGER,
  RawLevel1     INTEGER,
  GasLevel2     INTEGER,
  RawLevel2     INTEGER,
  Temperature   INTEGER,
  Latitude      INTEGER,
  Longitude     INTEGER,
  Height        INTEGER,
  HDOP          INTEGER,
  Sattelites    INTEGER,
  GasLeading    INTEGER,
  Tachograph    INTEGER,
  FuelRate      INTEGER,
  RawPath       DOUBLE PRECISION,
  RawGasLeading INTEGER,
  RawTachPulses INTEGER,
  RawFuelRate   INTEGER,
  RawAInput1    INTEGER,
  CONSTRAINT PK_DeviceData_8 PRIMARY KEY (IDs),
  CONSTRAINT FK_DeviceData_8_Session FOREIGN KEY (SessionId) REFERENCES DataSessions (IDs) ON DELETE CASCADE
);
CREATE INDEX idxDeviceDataCarAndTime_8 ON DeviceData_8 (CarId, MeasureTime);
-- Named by the plan hint of the newest-points-before-a-moment query.
CREATE DESCENDING INDEX idxDeviceDataDescCarAndTime_8 ON DeviceData_8 (CarId, MeasureTime);

CREATE TABLE DeviceData_9 (
  IDs           INTEGER NOT NULL,
  CarId         INTEGER NOT NULL,
  SessionId     INTEGER NOT NULL,
  MeasureTime   TIMESTAMP NOT NULL,
  RecvDate      TIMESTAMP,
  Path          DOUBLE PRECISION,
  Engine        SMALLINT,
  TimePeriod    INTEGER,
  GasLevel      INTEGER,
  RawLevel1     INTEGER,
  GasLevel2     INTEGER,
  RawLevel2     INTEGER,
  Temperature   INTEGER,
  Latitude      INTEGER,
  Longitude     INTEGER,
  Height        INTEGER,
  HDOP          INTEGER,
  Sattelites    INTEGER,
  GasLeading    INTEGER,
  Tachograph    INTEGER,
  FuelRate      INTEGER,
  RawPath       DOUBLE PRECISION,
  RawGasLeading INTEGER,
  RawTachPulses INTEGER,
  RawFuelRate   INTEGER,
  RawAInput1    INTEGER,
  CONSTRAINT PK_DeviceData_9 PRIMARY KEY (IDs),
  CONSTRAINT FK_DeviceData_9_Session FOREIGN KEY (SessionId) REFERENCES DataSessions (IDs) ON DELETE CASCADE
);
CREATE INDEX idxDeviceDataCarAndTime_9 ON DeviceData_9 (CarId, MeasureTime);
-- Named by the plan hint of the newest-points-before-a-moment query.
CREATE DESCENDING INDEX idxDeviceDataDescCarAndTime_9 ON DeviceData_9 (CarId, MeasureTime);

CREATE TABLE ArcDeviceData (
  IDs           INTEGER NOT NULL,
  CarId         INTEGER NOT NULL,
  SessionId     INTEGER NOT NULL,
  MeasureTime   TIMESTAMP NOT NULL,
  RecvDate      TIMESTAMP,
  Path          DOUBLE PRECISION,
  Engine        SMALLINT,
  TimePeriod    INTEGER,
  GasLevel      INTEGER,
  RawLevel1     INTEGER,
  GasLevel2     INTEGER,
  RawLevel2     INTEGER,
  Temperature   INTEGER,
  Latitude      INTEGER,
  Longitude     INTEGER,
  Height        INTEGER,
  HDOP          INTEGER,
  Sattelites    INTEGER,
  GasLeading    INTEGER,
  Tachograph    INTEGER,
  FuelRate      INTEGER,
  RawPath       DOUBLE PRECISION,
  RawGasLeading INTEGER,
  RawTachPulses INTEGER,
  RawFuelRate   INTEGER,
  RawAInput1    INTEGER,
  CONSTRAINT PK_ArcDeviceData PRIMARY KEY (IDs),
  CONSTRAINT FK_ArcDeviceData_Session FOREIGN KEY (SessionId) REFERENCES DataSessions (IDs) ON DELETE CASCADE
);
CREATE INDEX idxArcDeviceDataCarAndTime ON ArcDeviceData (CarId, MeasureTime);
CREATE DESCENDING INDEX idxArcDeviceDataDescCarAndTime ON ArcDeviceData (CarId, MeasureTime);

CREATE TABLE CarEvents (
  IDs        INTEGER NOT NULL,
  CarId      INTEGER NOT NULL,
  EventDate  TIMESTAMP,
  EventType  INTEGER,
  SessionId  INTEGER NOT NULL,
  Artificial INTEGER,
  CONSTRAINT PK_CarEvents PRIMARY KEY (IDs),
  CONSTRAINT FK_CarEvents_Car FOREIGN KEY (CarId) REFERENCES Cars (IDs) ON DELETE CASCADE,
  CONSTRAINT FK_CarEvents_Session FOREIGN KEY (SessionId) REFERENCES DataSessions (IDs) ON DELETE CASCADE
);
CREATE INDEX IX_CarEvents_CarDate ON CarEvents (CarId, EventDate);

SET TERM ^ ;

-- The series list of the desktop windows follows this generator.
CREATE TRIGGER TR_DataSessions_Version FOR DataSessions
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
DECLARE v BIGINT;
BEGIN
  v = GEN_ID(GEN_SESSIONS_TABLE_DATA_VERSION, 1);
END^

SET TERM ; ^

ALTER SEQUENCE DBVersion RESTART WITH 30;
