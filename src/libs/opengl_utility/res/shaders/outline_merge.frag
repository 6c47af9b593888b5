#version 120
uniform sampler2D img;
uniform sampler2D img2;
void main()
{
    vec2 st = gl_TexCoord[0].st;
    vec4 t1 = texture2D(img, st);
    vec4 t2 = texture2D(img2, st);
    gl_FragColor = t2.w != 0.0 ? t2 : t1;
}
