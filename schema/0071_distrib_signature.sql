-- The Ed25519 signature (base64) of each stored client setup; a setup without one is never started.
ALTER TABLE Distrib ADD Signature VARCHAR(256);

ALTER SEQUENCE DBVersion RESTART WITH 71;
