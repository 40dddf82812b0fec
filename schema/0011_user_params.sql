-- User settings as texts under integer indices; UserId 0 holds settings shared by every user
-- (replication servers, the data-receiving server). Writes match on (UserId, ParamIdx).
CREATE SEQUENCE UserParamsIdGen;

CREATE TABLE UserParams (
  IDs        INTEGER NOT NULL,
  UserId     INTEGER NOT NULL,
  ParamIdx   INTEGER NOT NULL,
  ParamValue VARCHAR(256),
  CONSTRAINT PK_UserParams PRIMARY KEY (IDs),
  CONSTRAINT UQ_UserParams UNIQUE (UserId, ParamIdx)
);

ALTER SEQUENCE DBVersion RESTART WITH 11;
