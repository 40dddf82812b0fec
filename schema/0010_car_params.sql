-- Car settings as texts under integer indices; UserId -1 holds the value for all users, any
-- other UserId a user's own value, which wins over it. Writes match on (CarId, ParamIdx, UserId).
CREATE SEQUENCE CarParamsIdGen;

CREATE TABLE CarParams (
  IDs        INTEGER NOT NULL,
  CarId      INTEGER NOT NULL,
  ParamIdx   INTEGER NOT NULL,
  ParamValue VARCHAR(256),
  UserId     INTEGER DEFAULT -1 NOT NULL,
  CONSTRAINT PK_CarParams PRIMARY KEY (IDs),
  CONSTRAINT UQ_CarParams UNIQUE (CarId, ParamIdx, UserId)
);

ALTER SEQUENCE DBVersion RESTART WITH 10;
