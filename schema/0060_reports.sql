-- The report catalogue: one row per installed report module. PlugDeploy writes the rows; the
-- programs load the module named Name + ".rpl" from their reports folder.
CREATE SEQUENCE ReportsIdGen;

CREATE TABLE Reports (
  IDs         INTEGER NOT NULL,
  Version     TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
  ModVersion  VARCHAR(256) DEFAULT '' NOT NULL,
  Name        VARCHAR(256) DEFAULT '' NOT NULL,
  Hint        VARCHAR(256) DEFAULT '' NOT NULL,
  Icon        BLOB SUB_TYPE BINARY,
  Kind        INTEGER DEFAULT 0 NOT NULL,
  IsInvisible INTEGER DEFAULT 0 NOT NULL,
  Binary      BLOB SUB_TYPE BINARY,
  CONSTRAINT PK_Reports PRIMARY KEY (IDs)
);

-- Fixed ids of the system's reports are 501 and up; generated ids start above them.
ALTER SEQUENCE ReportsIdGen RESTART WITH 1000;

SET TERM ^ ;

-- The database stamps each written row.
CREATE TRIGGER TR_Reports_Stamp FOR Reports
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
  NEW.Version = CURRENT_TIMESTAMP;
END^

-- The main window rebuilds its reports menu when this version moves.
CREATE TRIGGER TR_Reports_Version FOR Reports
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
DECLARE v BIGINT;
BEGIN
  v = GEN_ID(GEN_REPORTS_TABLE_DATA_VERSION, 1);
END^

SET TERM ; ^

ALTER SEQUENCE DBVersion RESTART WITH 60;
