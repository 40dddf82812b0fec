-- Addresses for which the import has made a car. An import that meets an unknown address
-- claims it here inside its batch transaction before it makes the car; a second import of the
-- same address waits on that row, and once the first has committed it finds the new car
-- instead of making another one.
CREATE TABLE ImportNewDevices (
  Address VARCHAR(256) NOT NULL,
  CONSTRAINT PK_ImportNewDevices PRIMARY KEY (Address)
);

ALTER SEQUENCE DBVersion RESTART WITH 57;
