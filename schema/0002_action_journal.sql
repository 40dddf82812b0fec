-- The user-action journal: one row per login, logout and change made by a user.
CREATE SEQUENCE ActionJournalIdGen;

CREATE TABLE ActionJournal (
  IDs        INTEGER NOT NULL,
  UserId     INTEGER,
  ActionTime TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
  ActionType INTEGER NOT NULL,
  Descript   BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_ActionJournal PRIMARY KEY (IDs)
);

CREATE INDEX IX_ActionJournal_Time ON ActionJournal (ActionTime);

ALTER SEQUENCE DBVersion RESTART WITH 2;
