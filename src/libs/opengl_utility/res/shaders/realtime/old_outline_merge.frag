#version 120
uniform sampler2D img;
uniform sampler2D img2;
uniform int single;
void main()
{
    vec2 st = gl_TexCoord[0].st;
    vec4 a = texture2D(img, st);
    if (single != 0) {
        gl_FragColor = a;
    } else {
        bool on = a.x == 1.0 || texture2D(img2, st).x == 1.0;
        gl_FragColor = on ? vec4(1.0) : vec4(0.0);
    }
}
