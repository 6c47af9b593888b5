#version 120
uniform sampler2D img;
uniform float width;
uniform float height;
void main()
{
    vec2 st = gl_TexCoord[0].st;
    float a = texture2D(img, st).r;
    float sum = 0.0;
    for (int k = -1; k <= 1; ++k)
        for (int j = -1; j <= 1; ++j)
            sum += abs(a - texture2D(img, st + vec2(float(k) * width, float(j) * height)).r);
    vec4 c = vec4(1.0, 0.5, 0.0, 0.8);
    c.a = c.a * min(1.0, sum);
    gl_FragColor = c;
}
