/* c */

GO;
x

y;;
;
not read
