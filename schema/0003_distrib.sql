-- Client setup programs stored in the database; the newest row (highest VersionId) is the one
-- the programs compare their build number with.
CREATE TABLE Distrib (
  VersionId   INTEGER NOT NULL,
  VersionText VARCHAR(256),
  Binary      BLOB SUB_TYPE BINARY,
  DistribId   INTEGER NOT NULL,
  CONSTRAINT PK_Distrib PRIMARY KEY (VersionId)
);

ALTER SEQUENCE DBVersion RESTART WITH 3;
