-- Version generators read by the last-changes cache of every desktop window. The triggers that
-- move them belong to the scripts that create the tables they watch (cars, data sessions and car
-- states, reports, GPS maps).
CREATE SEQUENCE GEN_CARS_TABLE_DATA_VERSION;
CREATE SEQUENCE GEN_SESSIONS_TABLE_DATA_VERSION;
CREATE SEQUENCE GEN_STATE_DATA_VERSION;
CREATE SEQUENCE GEN_REPORTS_TABLE_DATA_VERSION;
CREATE SEQUENCE GEN_GPSMAPS_TABLE_DATA_VERSION;

ALTER SEQUENCE DBVersion RESTART WITH 1;
