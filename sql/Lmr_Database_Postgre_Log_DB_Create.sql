-- Creates the log database. CREATE DATABASE must stand alone in its script.
CREATE DATABASE "LmrLogDatabase" WITH ENCODING 'UTF8' TEMPLATE template0;
