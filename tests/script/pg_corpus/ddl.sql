CREATE SCHEMA app;
CREATE TABLE app.items (
    id serial PRIMARY KEY,
    name text NOT NULL CHECK (name <> ';'),
    price numeric(10, 2) DEFAULT 0.00
);
CREATE INDEX items_name ON app.items (lower(name));
CREATE VIEW app.cheap AS SELECT * FROM app.items WHERE price < 10;
COMMENT ON TABLE app.items IS 'Items; one per row';
ALTER TABLE app.items ADD COLUMN note text DEFAULT 'none;';
CREATE TYPE app.mood AS ENUM ('sad', 'ok;', 'happy');
CREATE DOMAIN app.positive AS int CHECK (VALUE > 0);
CREATE FUNCTION app.touch() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    NEW.note := 'touched; ' || coalesce(NEW.note, '');
    RETURN NEW;
END $$;
CREATE TRIGGER items_touch BEFORE INSERT ON app.items
    FOR EACH ROW EXECUTE FUNCTION app.touch();
INSERT INTO app.items (name, price) VALUES ('pen', 1.5), ('book', 12) RETURNING id, note;
CREATE RULE no_delete AS ON DELETE TO app.cheap DO INSTEAD NOTHING;
GRANT SELECT ON app.items TO PUBLIC; REVOKE SELECT ON app.items FROM PUBLIC;
WITH t AS (SELECT 1 AS x) SELECT x FROM t;
VALUES (1, 'a;'), (2, 'b');
SHOW search_path;
DROP SCHEMA app CASCADE;
