/* c */

;
GO;
x

y;;
