-- Files received per replication server, kept by the replication service; deleting a server's
-- rows resets its count of received files.
CREATE TABLE ReplLastFiles (
  ServerAddress VARCHAR(256) NOT NULL,
  CarId         INTEGER NOT NULL,
  LastFileId    INTEGER NOT NULL,
  CONSTRAINT PK_ReplLastFiles PRIMARY KEY (ServerAddress, CarId)
);

ALTER SEQUENCE DBVersion RESTART WITH 90;
