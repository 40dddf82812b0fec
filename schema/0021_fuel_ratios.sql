-- Tank calibration tables: one row per point (sensor reading, litres) of a tracker's tank 0 or 1.
-- The rows go with their tracker.
CREATE SEQUENCE FuelRatiosIdGen;

CREATE TABLE FuelRatios (
  IDs      INTEGER NOT NULL,
  DeviceId INTEGER NOT NULL,
  Tank     INTEGER DEFAULT 0 NOT NULL,
  GasLevel DOUBLE PRECISION,
  Ratio    DOUBLE PRECISION,
  CONSTRAINT PK_FuelRatios PRIMARY KEY (IDs),
  CONSTRAINT FK_FuelRatios_Device FOREIGN KEY (DeviceId) REFERENCES Devices (IDs) ON DELETE CASCADE
);

CREATE INDEX IX_FuelRatios_Device ON FuelRatios (DeviceId, Tank);

ALTER SEQUENCE DBVersion RESTART WITH 21;
