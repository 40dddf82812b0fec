-- Raw data files kept in the database by the import's backup, and the last id reserved per car.
-- Ids come from FilesBackupIdGen in blocks, one block per import batch.
CREATE SEQUENCE FilesBackupIdGen;

CREATE TABLE FilesBackup (
  IDs          INTEGER NOT NULL,
  CarId        INTEGER NOT NULL,
  LastDataDate TIMESTAMP,
  Bin          BLOB SUB_TYPE 0,
  CONSTRAINT PK_FilesBackup PRIMARY KEY (IDs)
);

CREATE INDEX IX_FilesBackup_CarDate ON FilesBackup (CarId, LastDataDate);

CREATE TABLE LastCarsFiles (
  CarId  INTEGER NOT NULL,
  FileId INTEGER NOT NULL,
  CONSTRAINT PK_LastCarsFiles PRIMARY KEY (CarId)
);

ALTER SEQUENCE DBVersion RESTART WITH 50;
