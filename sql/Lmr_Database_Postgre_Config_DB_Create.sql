-- Creates the configuration database. CREATE DATABASE must stand alone in its script.
CREATE DATABASE "LmrConfigDatabase" WITH ENCODING 'UTF8' TEMPLATE template0;
